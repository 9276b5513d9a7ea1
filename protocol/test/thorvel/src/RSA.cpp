/*
 * Holds a libcrypto RSA key pair, with creation, import, PEM export and PKCS#1 v1.5 block
 * operations. Create and Import both end in Take, which becomes the key's owner and refreshes N, E
 * and D from it. Encrypt, Decrypt, Sign and Verify differ only in the two flags they give
 * Transform, where the length goes in as the input's size and comes back as the result's.
 */
#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstring>
#include <vector>

#include "BioBytes.h"
#include "IntBignum.h"
#include "Thorvel.h"

namespace Tarvinox {

namespace {

struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct DecoderFree {
    void operator()(OSSL_DECODER_CTX* context) const { OSSL_DECODER_CTX_free(context); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using Decoder = std::unique_ptr<OSSL_DECODER_CTX, DecoderFree>;

/// Copies the key's number `name` into `value` (zero when the key has none).
void ReadNumber(const EVP_PKEY* key, const char* name, Int& value) {
    BIGNUM* number = nullptr;
    if (key == nullptr || EVP_PKEY_get_bn_param(key, name, &number) != 1) {
        value.PutZero();
        return;
    }
    FromBn(number, value);
    // The BIGNUM was allocated for this call and `value` has its own copy. It is cleared because
    // the private exponent passes through here too.
    BN_clear_free(number);
}

/// Refuses to supply a pass phrase, so that an encrypted key without one fails instead of
/// asking on the terminal.
int NoPassPhrase(char*, int, int, void*) {
    return -1;
}

}  // namespace

RSA::~RSA() {
    EVP_PKEY_free(_key);
}

bool RSA::Create(unsigned int bits) {
    return Take(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits)));
}

// Owns `key` from the call on, even when it refuses it. The old key is freed only after the new
// one has passed the checks, so a failed Create leaves the object as it was. An RSA-PSS key has a
// different id and is refused.
bool RSA::Take(EVP_PKEY* key) {
    if (key == nullptr) return false;
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
        EVP_PKEY_free(key);
        return false;
    }
    EVP_PKEY_free(_key);
    _key = key;
    ReadNumber(_key, OSSL_PKEY_PARAM_RSA_N, N);
    ReadNumber(_key, OSSL_PKEY_PARAM_RSA_E, E);
    ReadNumber(_key, OSSL_PKEY_PARAM_RSA_D, D);
    return true;
}

// The size in bytes of the largest result, 256 for a 2048-bit key, or 0 without a key.
unsigned int RSA::Size() const {
    return _key == nullptr ? 0 : static_cast<unsigned int>(EVP_PKEY_get_size(_key));
}

bool RSA::Encrypt(unsigned char* out, const unsigned char* in, unsigned int* length) {
    return Transform(false, true, out, in, length);
}

bool RSA::Decrypt(unsigned char* out, const unsigned char* in, unsigned int* length) {
    return Transform(true, false, out, in, length);
}

bool RSA::Sign(unsigned char* out, const unsigned char* in, unsigned int* length) {
    return Transform(true, true, out, in, length);
}

// True means that the signature opened to well-formed padding; `out` then holds the signed bytes,
// and comparing them with the expected ones is up to the caller.
bool RSA::Verify(unsigned char* out, const unsigned char* in, unsigned int* length) {
    return Transform(false, false, out, in, length);
}

// The four PKCS#1 v1.5 block operations: encrypting with the public key is encryption,
// with the private key signing; decrypting with either undoes the other.
bool RSA::Transform(bool privateKey, bool encrypt, unsigned char* out, const unsigned char* in,
                    unsigned int* length) {
    // The input size has to be saved before the same variable is set to the key's size, which is
    // what FailOut is given on the failures below.
    const unsigned int inLength = *length;
    *length = Size();
    if (_key == nullptr) return FailOut(out, length);
    const PkeyCtx context(EVP_PKEY_CTX_new_from_pkey(nullptr, _key, nullptr));
    if (!context) return FailOut(out, length);
    int started;
    if (privateKey) {
        started = encrypt ? EVP_PKEY_sign_init(context.get()) : EVP_PKEY_decrypt_init(context.get());
    } else {
        started = encrypt ? EVP_PKEY_encrypt_init(context.get()) : EVP_PKEY_verify_recover_init(context.get());
    }
    if (started != 1 || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1) {
        return FailOut(out, length);
    }
    // A separate buffer lets `out` be the same memory as `in`. Padding takes at least 11 bytes, so
    // with 256 here at most 245 can be encrypted or signed.
    std::vector<unsigned char> result(Size());
    size_t resultLength = result.size();
    int done;
    if (privateKey) {
        // No digest is set on the context, so signing pads the input as it stands; hashing it is
        // the caller's task.
        done = encrypt ? EVP_PKEY_sign(context.get(), result.data(), &resultLength, in, inLength)
                       : EVP_PKEY_decrypt(context.get(), result.data(), &resultLength, in, inLength);
    } else {
        done = encrypt ? EVP_PKEY_encrypt(context.get(), result.data(), &resultLength, in, inLength)
                       : EVP_PKEY_verify_recover(context.get(), result.data(), &resultLength, in, inLength);
    }
    const bool transformed = done == 1 && resultLength <= result.size();
    if (transformed) {
        std::memcpy(out, result.data(), resultLength);
        *length = static_cast<unsigned int>(resultLength);
    }
    // The buffer may hold decrypted text, so it is wiped after failure as well as success.
    OPENSSL_cleanse(result.data(), result.size());
    return transformed || FailOut(out, length);
}

// The null cipher makes the PEM text hold the private key unencrypted.
bool RSA::ExportKey(unsigned char* out, unsigned int* length) {
    const MemoryBio bio(BIO_new(BIO_s_mem()));
    if (_key == nullptr || !bio ||
        PEM_write_bio_PrivateKey(bio.get(), _key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        return FailOut(out, length);
    }
    return CopyOut(bio.get(), out, length);
}

bool RSA::ExportEncryptedKey(unsigned char* out, unsigned int* length, const char* passPhrase,
                             unsigned int passLength) {
    const MemoryBio bio(BIO_new(BIO_s_mem()));
    // A missing or empty phrase is refused here, because libcrypto would ask for one on the
    // terminal when given a null pointer.
    if (_key == nullptr || !bio || passPhrase == nullptr || passLength == 0 ||
        PEM_write_bio_PKCS8PrivateKey(bio.get(), _key, EVP_aes_256_cbc(), passPhrase, static_cast<int>(passLength),
                                      nullptr, nullptr) != 1) {
        return FailOut(out, length);
    }
    return CopyOut(bio.get(), out, length);
}

bool RSA::Import(const unsigned char** data, unsigned int* length, const char* passPhrase,
                 unsigned int passLength) {
    EVP_PKEY* key = nullptr;
    // No input format is named, so PEM and DER are both accepted, but the data must hold an RSA
    // key pair; a public key alone fails.
    const Decoder decoder(OSSL_DECODER_CTX_new_for_pkey(&key, nullptr, nullptr, "RSA", EVP_PKEY_KEYPAIR,
                                                        nullptr, nullptr));
    if (!decoder) return false;
    const bool phraseSet =
        passPhrase != nullptr && passLength != 0
            ? OSSL_DECODER_CTX_set_passphrase(decoder.get(), reinterpret_cast<const unsigned char*>(passPhrase),
                                              passLength) == 1
            : OSSL_DECODER_CTX_set_pem_password_cb(decoder.get(), NoPassPhrase, nullptr) == 1;
    // On success the decoder moves `data` past what it read and lowers `left` to what remains, so
    // the caller can go on with whatever follows the key.
    size_t left = *length;
    if (!phraseSet || OSSL_DECODER_from_data(decoder.get(), data, &left) != 1) {
        EVP_PKEY_free(key);
        return false;
    }
    *length = static_cast<unsigned int>(left);
    return Take(key);
}

}  // namespace Tarvinox
