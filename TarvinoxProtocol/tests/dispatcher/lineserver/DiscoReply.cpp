/*
 * Supplies the disco message's null-terminated table of parameter names and its factory function.
 */
#include "DiscoReply.h"

namespace lineserver {

DiscoReply::DiscoReply() : FixedOrderMessage([] {
    static const char* const parameterNames[] = {"path", "name", nullptr};
    return parameterNames;
}()) {}

}  // namespace lineserver

Tarvinox::Message* CreateDiscoReply() {
    return new lineserver::DiscoReply();
}
