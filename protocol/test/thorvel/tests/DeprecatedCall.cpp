// Compiled only by the check that libthorvel's build refuses deprecated libcrypto calls:
// the one-shot MD5 function is deprecated since OpenSSL 3.0.
#include <openssl/md5.h>

int main() {
    unsigned char digest[16];
    return MD5(reinterpret_cast<const unsigned char*>("a"), 1, digest) ? 0 : 1;
}
