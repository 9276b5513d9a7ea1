#pragma once

#include <openssl/evp.h>

namespace Tarvinox {

/// One block of `in` through `cipher` (an ECB cipher, used without padding) under `key`,
/// to `out`; `in` and `out` may be the same buffer. false, and `out` zero-filled, when
/// libcrypto fails.
bool EvpBlock(const EVP_CIPHER* cipher, const unsigned char* key, bool encrypt,
              const unsigned char* in, unsigned char* out);

}  // namespace Tarvinox
