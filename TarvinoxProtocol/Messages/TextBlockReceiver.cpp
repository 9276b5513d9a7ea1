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
        if (_lines++ > 0) _block += '\n';
        _inLine = true;
        _lineLength = 0;
        _lineCut = false;
    }
    const char* lineFeed = static_cast<const char*>(std::memchr(data, '\n', size));
    const size_t end = lineFeed ? static_cast<size_t>(lineFeed - data) : size;
    const size_t room = JsonParam::kMaxLineLength - _lineLength;
    const size_t kept = std::min(end, room);
    _block.append(data, kept);
    _lineLength += kept;
    if (kept < end) _lineCut = true;
    if (lineFeed == nullptr) return size;

    if (!_lineCut && _lineLength > 0 && _block.back() == '\r') {
        _block.pop_back();
        --_lineLength;
    }
    _inLine = false;
    _complete = _block.size() >= _rawTextSize;
    return end + 1;
}

void TextBlockReceiver::SetJSONID(const Json::Value& id) {
    _jsonID.clear();
    const Json::ValueType type = id.type();
    if (type == Json::intValue || type == Json::uintValue || type == Json::realValue || type == Json::stringValue) {
        _jsonID = id.asString();
    }
}

}  // namespace Tarvinox
