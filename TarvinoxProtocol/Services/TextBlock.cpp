/*
 * Gives FixedOrderMessage the null-terminated names Marker, Size and Value; CreateTextBlock
 * returns a new instance.
 */
#include "TextBlock.h"

namespace Tarvinox {

const char* const TextBlock::parameterNames[] = {"Marker", "Size", "Value", nullptr};

TextBlock::TextBlock() : FixedOrderMessage(parameterNames) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateTextBlock() {
    return new Tarvinox::TextBlock();
}
