/*
 * Starts SHA-1, SHA-256 and SHA-224 digests by giving Start the matching libcrypto algorithm.
 */
#include <openssl/evp.h>

#include "Thorvel.h"

namespace Tarvinox {

bool SHA1::Init() {
    return Start(EVP_sha1());
}

bool SHA256::Init() {
    return Start(EVP_sha256());
}

bool SHA224::Init() {
    return Start(EVP_sha224());
}

}  // namespace Tarvinox
