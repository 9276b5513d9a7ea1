/*
 * Collects a text block of a stated size from data that arrives in pieces of any length.
 * ReceiveRawLine takes at most one line per call and returns the bytes it used, so the rest must
 * be passed in again. The block is complete at the first line end where its length has reached the
 * stated size.
 */
#include "TextBlockReceiver.h"

#include <algorithm>
#include <cstring>

#include "JsonParam.h"

namespace Tarvinox {

TextBlockReceiver::TextBlockReceiver(void* connection, uint64_t size)
    : _connection(connection),
      _rawTextSize(size),
      _isJSON(false),
      _lines(0),
      _lineLength(0),
      _inLine(false),
      _lineCut(false),
      _complete(false) {}

size_t TextBlockReceiver::ReceiveRawLine(const char* data, size_t size) {
    if (_complete || size == 0) return 0;
    if (!_inLine) {
        // The separator goes before each line but the first, so "a\nb\n" is kept as "a\nb" with
        // length 3.
        if (_lines++ > 0) Keep("\n", 1);
        _inLine = true;
        _lineLength = 0;
        _lineCut = false;
    }
    const char* lineFeed = static_cast<const char*>(std::memchr(data, '\n', size));
    const size_t end = lineFeed ? static_cast<size_t>(lineFeed - data) : size;
    const size_t room = JsonParam::kMaxLineLength - _lineLength;
    const size_t kept = std::min(end, room);
    Keep(data, kept);
    _lineLength += kept;
    if (kept > 0) _lastKept = data[kept - 1];
    if (kept < end) _lineCut = true;
    if (lineFeed == nullptr) return size;

    // The carriage return may have come in an earlier piece, hence _lastKept. In a cut line the
    // last kept byte is not the line's end.
    if (!_lineCut && _lineLength > 0 && _lastKept == '\r') {
        if (!_dropped) _block.pop_back();
        --_length;
        --_lineLength;
    }
    _inLine = false;
    _complete = _length >= _rawTextSize;
    return end + 1;
}

void TextBlockReceiver::Keep(const char* data, size_t size) {
    // A dropped block is still counted, so its end is still found.
    if (!_dropped) _block.append(data, size);
    _length += size;
}

bool TextBlockReceiver::ChargeHeld() {
    if (_dropped || _charge.Resize(_block.capacity())) return true;
    // The swap gives the storage back; clear() could keep the capacity.
    std::string().swap(_block);
    _charge.Clear();
    _dropped = true;
    return false;
}

void TextBlockReceiver::SetJSONID(const Json::Value& id) {
    _jsonID.clear();
    const Json::ValueType type = id.type();
    if (type == Json::intValue || type == Json::uintValue || type == Json::realValue || type == Json::stringValue) {
        _jsonID = id.asString();
    }
}

}  // namespace Tarvinox
