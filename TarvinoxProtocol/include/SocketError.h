#pragma once

#include <boost/exception/exception.hpp>
#include <boost/system/error_code.hpp>

#include <exception>
#include <string>

namespace Tarvinox {

/// Why a socket event failed. The pointers are valid only while the signal that carries
/// the record runs, so every copy starts with all three null.
struct SocketError {
    const boost::system::error_code* errorCode = nullptr;
    const std::exception* stdException = nullptr;
    const boost::exception* boostException = nullptr;

    SocketError() = default;
    SocketError(const SocketError&) {}
    SocketError& operator=(const SocketError&) {
        errorCode = nullptr;
        stdException = nullptr;
        boostException = nullptr;
        return *this;
    }

    /// True when any of the three pointers is set.
    bool IsError() const { return errorCode || stdException || boostException; }
    /// One line per error object that is set, each ended by a line feed: the code's
    /// message, the exception's what(), the Boost exception's diagnostic information.
    std::string ToString() const;
};

}  // namespace Tarvinox
