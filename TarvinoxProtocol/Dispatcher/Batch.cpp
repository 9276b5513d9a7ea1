/*
 * Describes a message with the parameters BatchID, Marker and Message, and creates it.
 */
#include "Batch.h"

namespace Tarvinox {

Batch::Batch() : FixedOrderMessage([] {
    // Static storage keeps the returned table valid after the lambda ends.
    static const char* const parameterNames[] = {"BatchID", "Marker", "Message", nullptr};
    return parameterNames;
}()) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateBatch() {
    return new Tarvinox::Batch();
}
