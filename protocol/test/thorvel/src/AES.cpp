/*
 * Supplies the one-block AES primitive that Cipher's modes call. The constructor picks the
 * libcrypto ECB cipher for the key size whatever the mode, because the chaining is done in
 * Cipher::Chain. Until SetKey runs, the key is all zero bytes.
 */
#include <cstring>
#include <stdexcept>
#include <string>

#include "EvpBlock.h"
#include "Thorvel.h"

namespace Tarvinox {

namespace {

const EVP_CIPHER* EcbCipher(unsigned int keyBits) {
    switch (keyBits) {
    case 128:
        return EVP_aes_128_ecb();
    case 192:
        return EVP_aes_192_ecb();
    case 256:
        return EVP_aes_256_ecb();
    default:
        throw std::invalid_argument("AES key size must be 128, 192 or 256 bits, not " +
                                    std::to_string(keyBits));
    }
}

}  // namespace

AES::AES(unsigned int keyBits, CipherMode mode)
    : Cipher(kBlock, mode), _keyBits(keyBits), _cipher(EcbCipher(keyBits)) {}

AES::~AES() = default;

void AES::SetKey(const unsigned char* key) {
    // Copies 16, 24 or 32 bytes; EcbCipher has already refused other sizes, so _key cannot
    // overflow.
    std::memcpy(_key, key, _keyBits / 8);
}

bool AES::EncryptBlock(const unsigned char* in, unsigned char* out) const {
    return EvpBlock(_cipher, _key, true, in, out);
}

bool AES::DecryptBlock(const unsigned char* in, unsigned char* out) const {
    return EvpBlock(_cipher, _key, false, in, out);
}

}  // namespace Tarvinox
