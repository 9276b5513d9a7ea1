/*
 * Defines a message whose single parameter is named by kUnrecognized, and a factory that returns
 * it as a new heap object.
 */
#include "Unrecognized.h"

namespace Tarvinox {

const char* const Unrecognized::kUnrecognized = "unrecognized";

Unrecognized::Unrecognized() : FixedOrderMessage([] {
    static const char* const parameterNames[] = {kUnrecognized, nullptr};
    return parameterNames;
}()) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateUnrecognized() {
    return new Tarvinox::Unrecognized();
}
