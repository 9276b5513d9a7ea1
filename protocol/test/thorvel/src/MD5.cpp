/*
 * Starts an MD5 digest through Start and passes on its result.
 */
#include <openssl/evp.h>

#include "Thorvel.h"

namespace Tarvinox {

bool MD5::Init() {
    return Start(EVP_md5());
}

}  // namespace Tarvinox
