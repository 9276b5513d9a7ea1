#pragma once

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "TextBlock": "Marker" "Begin" with a "Size" announces that many bytes of text lines
/// after the line; "Marker" "End" delivers the collected text in "Value".
class TextBlock : public FixedOrderMessage {
public:
    static const char* const parameterNames[];

    TextBlock();

    const char* CommandName() const override { return "TextBlock"; }
    Message* NewInstance() const override { return new TextBlock(); }
};

}  // namespace Tarvinox

/// A new TextBlock, for the command-word map.
Tarvinox::Message* CreateTextBlock();
