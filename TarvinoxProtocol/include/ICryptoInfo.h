#pragma once

#include <cstdint>
#include <string>

namespace Tarvinox {

/// The TLS settings the TCP server reads when it starts: certificate chain, private key,
/// Diffie-Hellman parameters (file paths) and level (0: plain TCP).
class ICryptoInfo {
public:
    virtual const std::string& GetTlsCertFile() = 0;
    virtual const std::string& GetTlsKeyFile() = 0;
    virtual const std::string& GetTlsDhFile() = 0;
    virtual void SetTlsCertFile(const std::string& path) = 0;
    virtual void SetTlsKeyFile(const std::string& path) = 0;
    virtual void SetTlsDhFile(const std::string& path) = 0;
    virtual void SetTlsLevel(uint8_t level) = 0;

protected:
    ~ICryptoInfo() = default;
};

}  // namespace Tarvinox
