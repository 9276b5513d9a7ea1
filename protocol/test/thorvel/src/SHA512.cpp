/*
 * Starts SHA-512 and SHA-384 digests by giving Start libcrypto's algorithm.
 */
#include <openssl/evp.h>

#include "Thorvel.h"

namespace Tarvinox {

bool SHA512::Init() {
    return Start(EVP_sha512());
}

bool SHA384::Init() {
    return Start(EVP_sha384());
}

}  // namespace Tarvinox
