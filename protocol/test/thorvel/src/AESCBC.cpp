/*
 * Binds AES to CBC: each constructor only passes a key size down, and Cipher keeps the chaining
 * value.
 */
#include "Thorvel.h"

namespace Tarvinox {

AESCBC::AESCBC(unsigned int keyBits) : AES(keyBits, CipherMode::CBC) {}
AESCBC::~AESCBC() = default;

AES128CBC::AES128CBC() : AESCBC(128) {}
AES128CBC::~AES128CBC() = default;

AES192CBC::AES192CBC() : AESCBC(192) {}
AES192CBC::~AES192CBC() = default;

AES256CBC::AES256CBC() : AESCBC(256) {}
AES256CBC::~AES256CBC() = default;

}  // namespace Tarvinox
