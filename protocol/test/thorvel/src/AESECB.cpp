/*
 * Binds AES to ECB, where equal input blocks under one key give equal output and SetIV has no
 * effect.
 */
#include "Thorvel.h"

namespace Tarvinox {

AESECB::AESECB(unsigned int keyBits) : AES(keyBits, CipherMode::ECB) {}
AESECB::~AESECB() = default;

AES128ECB::AES128ECB() : AESECB(128) {}
AES128ECB::~AES128ECB() = default;

AES192ECB::AES192ECB() : AESECB(192) {}
AES192ECB::~AES192ECB() = default;

AES256ECB::AES256ECB() : AESECB(256) {}
AES256ECB::~AES256ECB() = default;

}  // namespace Tarvinox
