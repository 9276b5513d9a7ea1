#pragma once

#include <cstdint>

#include "FixedOrderMessage.h"

namespace lineserver {

/// The line server's block words "TextBlock" and "BinaryBlock": "Marker" "Begin" with a
/// "Size" announces a block of that many bytes after the line; the server answers the
/// completed block with "Marker" "End", its "Size" and its "Value" (a binary block as
/// hex).
class BlockMessage : public Tarvinox::FixedOrderMessage {
public:
    static const char* const kTextWord;    ///< "TextBlock"
    static const char* const kBinaryWord;  ///< "BinaryBlock"

    /// `word` is one of the two words above (a static text).
    explicit BlockMessage(const char* word);

    const char* CommandName() const override { return _word; }
    Tarvinox::Message* NewInstance() const override { return new BlockMessage(_word); }

    /// True with `size` set when "Size" is a decimal number from 1 to `limit`.
    bool ReadSize(uint64_t limit, uint64_t& size) const;

private:
    const char* _word;
};

}  // namespace lineserver

Tarvinox::Message* CreateTextBlockMessage();
Tarvinox::Message* CreateBinaryBlockMessage();
