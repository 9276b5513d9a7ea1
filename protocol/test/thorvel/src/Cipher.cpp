/*
 * Turns a subclass's one-block primitive into ECB, CBC, CFB or OFB. Encrypt and Decrypt run Chain
 * into a local buffer and copy that out even on failure, when it holds zeros. Outside ECB, Chain
 * reads and advances _iv, so blocks must come in message order.
 */
#include <cstring>

#include "Thorvel.h"
#include "XorBytes.h"

namespace Tarvinox {

Cipher::~Cipher() = default;

void Cipher::SetIV(const unsigned char* iv) {
    std::memcpy(_iv, iv, _blockSize);
}

bool Cipher::Encrypt(const unsigned char* in, unsigned char* out) {
    unsigned char result[kMaxBlock];
    const bool ok = Chain(true, in, result);
    std::memcpy(out, result, _blockSize);
    return ok;
}

bool Cipher::Decrypt(const unsigned char* in, unsigned char* out) {
    unsigned char result[kMaxBlock];
    const bool ok = Chain(false, in, result);
    std::memcpy(out, result, _blockSize);
    return ok;
}

// `in` is read completely before the caller writes `result` out, so the two callers'
// buffers may be the same.
bool Cipher::Chain(bool encrypt, const unsigned char* in, unsigned char* result) {
    unsigned char block[kMaxBlock];
    bool ok = false;
    switch (_mode) {
    case CipherMode::ECB:
        ok = encrypt ? EncryptBlock(in, result) : DecryptBlock(in, result);
        break;
    case CipherMode::CBC:
        if (encrypt) {
            XorBytes(block, in, _iv, _blockSize);
            ok = EncryptBlock(block, result);
            if (ok) std::memcpy(_iv, result, _blockSize);
        } else {
            ok = DecryptBlock(in, block);
            if (ok) {
                XorBytes(result, block, _iv, _blockSize);
                // The next block chains on this ciphertext, which is the input when decrypting.
                // The XOR needs the old _iv, so this copy has to follow it.
                std::memcpy(_iv, in, _blockSize);
            }
        }
        break;
    case CipherMode::CFB:
        // CFB and OFB use EncryptBlock in both directions, since XORing the same keystream block
        // again restores the plaintext.
        ok = EncryptBlock(_iv, block);
        if (ok) {
            XorBytes(result, in, block, _blockSize);
            // Both directions must feed back the ciphertext: the output when encrypting, the input
            // when decrypting.
            std::memcpy(_iv, encrypt ? result : in, _blockSize);
        }
        break;
    case CipherMode::OFB:
        ok = EncryptBlock(_iv, block);
        if (ok) {
            XorBytes(result, in, block, _blockSize);
            std::memcpy(_iv, block, _blockSize);
        }
        break;
    }
    if (!ok) std::memset(result, 0, _blockSize);
    return ok;
}

}  // namespace Tarvinox
