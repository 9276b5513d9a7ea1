#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "DeviceBudget.h"
#include "IJSONMessageInfo.h"

namespace Tarvinox {

/// Collects an announced text block of one connection. In raw-line mode it takes the
/// received lines themselves (bypassing the line framing), joins them with "\n", and is
/// complete at the end of the first line after which it holds at least the announced
/// size; the rest of that line stays in the block.
class TextBlockReceiver final : public IJSONMessageInfo {
public:
    TextBlockReceiver(void* connection, uint64_t size);

    void* Connection() const { return _connection; }
    /// The block so far, for appending in place.
    std::string& GetTextBlock() { return _block; }
    uint64_t GetRawTextSize() const { return _rawTextSize; }

    /// Takes received bytes up to and including the first line feed (all of them while the
    /// line is open) and returns how many it took. The line feed and one carriage return
    /// before it are not kept; a line longer than the framing's line limit keeps only its
    /// first part. Takes nothing once complete. A dropped block takes them unkept.
    size_t ReceiveRawLine(const char* data, size_t size);
    /// Charges what the block holds to the device's budget, released with the receiver.
    /// When the budget has no room for it, the block is dropped: what it held is given
    /// back and the rest of it is taken without being kept. False when it was dropped now.
    bool ChargeHeld();
    /// The block was dropped for the budget: it is answered, not handed on.
    bool Dropped() const { return _dropped; }
    /// A line has ended with the block at least the announced size.
    bool IsComplete() const { return _complete; }

    bool IsJSON() const override { return _isJSON; }
    void SetIsJSON(bool isJSON) { _isJSON = isJSON; }
    /// Keeps the text of a number or string id ("7", "abc"); any other value clears it.
    void SetJSONID(const Json::Value& id) override;
    std::string GetJSONID() const override { return _jsonID; }

private:
    /// Adds bytes to the block (only counted once it was dropped).
    void Keep(const char* data, size_t size);

    void* _connection;
    std::string _block;
    uint64_t _rawTextSize;
    bool _isJSON;
    std::string _jsonID;
    uint64_t _lines;       ///< lines begun so far
    size_t _lineLength;    ///< bytes of the open line kept in the block
    bool _inLine;          ///< a line is open
    bool _lineCut;         ///< the open line outgrew the limit
    bool _complete;
    uint64_t _length = 0;     ///< what the block holds, or would hold had it not been dropped
    char _lastKept = '\0';   ///< the last byte of the open line
    bool _dropped = false;
    DeviceBudget::Charge _charge = DeviceBudget::Charge::PassingFor(_connection);  ///< for `_block`
};

}  // namespace Tarvinox
