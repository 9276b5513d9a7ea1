/*
 * A FixedOrderMessage without a name list, plus its creating function.
 */
#include "UnsubLog.h"

namespace Tarvinox {

UnsubLog::UnsubLog() : FixedOrderMessage(nullptr) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateUnsubLog() {
    return new Tarvinox::UnsubLog();
}
