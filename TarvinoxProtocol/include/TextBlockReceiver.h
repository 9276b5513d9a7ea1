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
    /// first part. Takes nothing once complete.
    size_t ReceiveRawLine(const char* data, size_t size);
    /// Charges what the block holds to the device's budget, released with the receiver;
    /// false when the budget has no room for it.
    bool ChargeHeld() { return _charge.Resize(_block.capacity()); }
    /// A line has ended with the block at least the announced size.
    bool IsComplete() const { return _complete; }

    bool IsJSON() const override { return _isJSON; }
    void SetIsJSON(bool isJSON) { _isJSON = isJSON; }
    /// Keeps the text of a number or string id ("7", "abc"); any other value clears it.
    void SetJSONID(const Json::Value& id) override;
    std::string GetJSONID() const override { return _jsonID; }

private:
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
    DeviceBudget::Charge _charge = DeviceBudget::Charge::PassingFor(_connection);  ///< for `_block`
};

}  // namespace Tarvinox
