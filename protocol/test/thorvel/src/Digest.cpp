/*
 * Runs messages through one libcrypto context guarded by _open: Start opens a message, Update
 * feeds it, and End closes it whether or not it succeeds. The context is created by the first
 * Start that needs it and reused for later messages.
 */
#include <openssl/evp.h>

#include <cstring>

#include "Thorvel.h"

namespace Tarvinox {

Digest::~Digest() {
    EVP_MD_CTX_free(_context);
}

bool Digest::Start(const EVP_MD* algorithm) {
    _open = false;
    const int size = EVP_MD_get_size(algorithm);
    if (size <= 0 || size > static_cast<int>(kMaxSize)) return false;
    _algorithm = algorithm;
    _size = static_cast<unsigned int>(size);
    if (!_context) _context = EVP_MD_CTX_new();
    _open = _context && EVP_DigestInit_ex2(_context, algorithm, nullptr) == 1;
    return _open;
}

bool Digest::HashBuf(const unsigned char* data, unsigned int length) {
    const bool ok = _algorithm && Start(_algorithm) && Update(data, length);
    // End runs even when an earlier step failed: it then closes the message and zeroes _digest, so
    // GetDigest cannot return the previous message's result.
    return End() && ok;
}

bool Digest::Update(const unsigned char* data, unsigned int length) {
    if (!_open) return false;
    // A message that lost bytes must not finish as if it had them.
    _open = EVP_DigestUpdate(_context, data, length) == 1;
    return _open;
}

bool Digest::End() {
    unsigned int written = 0;
    const bool ok = _open && EVP_DigestFinal_ex(_context, _digest, &written) == 1 && written == _size;
    _open = false;
    if (!ok) std::memset(_digest, 0, sizeof _digest);
    return ok;
}

void Digest::GetDigest(unsigned char* out) const {
    std::memcpy(out, _digest, _size);
}

}  // namespace Tarvinox
