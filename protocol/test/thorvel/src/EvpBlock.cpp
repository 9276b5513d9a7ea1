/*
 * Runs one block through libcrypto's EVP interface with a context that lives only for the call.
 * The result is built in a local buffer and copied out after the last step succeeds, so the input
 * may share the output's memory.
 */
#include "EvpBlock.h"

#include <cstring>
#include <memory>

namespace Tarvinox {

namespace {

struct ContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

}  // namespace

bool EvpBlock(const EVP_CIPHER* cipher, const unsigned char* key, bool encrypt,
              const unsigned char* in, unsigned char* out) {
    const int blockSize = EVP_CIPHER_get_block_size(cipher);
    if (blockSize <= 0 || blockSize > EVP_MAX_BLOCK_LENGTH) return false;
    unsigned char result[EVP_MAX_BLOCK_LENGTH];
    int written = 0;
    int finished = 0;
    std::unique_ptr<EVP_CIPHER_CTX, ContextFree> context(EVP_CIPHER_CTX_new());
    // The order is the one EVP needs. With padding on, encryption would add a second block and
    // decryption would hold this one back; the length checks confirm neither happened.
    const bool ok = context &&
                    EVP_CipherInit_ex2(context.get(), cipher, key, nullptr, encrypt ? 1 : 0, nullptr) == 1 &&
                    EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1 &&
                    EVP_CipherUpdate(context.get(), result, &written, in, blockSize) == 1 &&
                    written == blockSize &&
                    EVP_CipherFinal_ex(context.get(), result + written, &finished) == 1 && finished == 0;
    if (ok) {
        std::memcpy(out, result, static_cast<size_t>(blockSize));
    } else {
        std::memset(out, 0, static_cast<size_t>(blockSize));
    }
    return ok;
}

}  // namespace Tarvinox
