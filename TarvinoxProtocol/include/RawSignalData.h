#pragma once

#include <string>
#include <vector>

namespace Tarvinox {

/// A raw line: the connection it came from and its words.
class RawSignalData {
public:
    RawSignalData(void* connection, const std::vector<std::string>& words) : _connection(connection), _words(words) {}

    void* Source() const { return _connection; }
    const std::vector<std::string>& RawParts() const { return _words; }

private:
    void* _connection;
    std::vector<std::string> _words;
};

}  // namespace Tarvinox
