#pragma once

#include <boost/exception/exception.hpp>
#include <boost/system/error_code.hpp>

#include <exception>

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
};

}  // namespace Tarvinox
