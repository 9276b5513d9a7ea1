#include <cstring>

#include "EvpBlock.h"
#include "Thorvel.h"

namespace Tarvinox {

// Every member of the family rests on one primitive, triple DES (EDE) in ECB: single DES is
// that cipher with one key three times, since E(K) D(K) E(K) is E(K).

void DES::SetKey(const unsigned char* key) {
    for (unsigned int part = 0; part < kKey; part += kBlock) std::memcpy(_key + part, key, kBlock);
}

bool DES::EncryptBlock(const unsigned char* in, unsigned char* out) const {
    return EvpBlock(EVP_des_ede3_ecb(), _key, true, in, out);
}

bool DES::DecryptBlock(const unsigned char* in, unsigned char* out) const {
    return EvpBlock(EVP_des_ede3_ecb(), _key, false, in, out);
}

void DES3::SetKey(const unsigned char* key) {
    std::memcpy(_key, key, kKey);
}

}  // namespace Tarvinox
