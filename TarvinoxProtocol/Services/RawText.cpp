/*
 * Defines a message with the single parameter Value, plus its allocating creator.
 */
#include "RawText.h"

namespace Tarvinox {

const char* const RawText::parameterNames[] = {"Value", nullptr};

RawText::RawText() : FixedOrderMessage(parameterNames) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateRawText() {
    return new Tarvinox::RawText();
}
