#pragma once

#include <openssl/bio.h>

#include <memory>

namespace Tarvinox {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
/// An owned memory BIO.
using MemoryBio = std::unique_ptr<BIO, BioFree>;

/// Copies what was written to `bio` into `out`, whose size is *length, and sets *length to
/// the bytes copied. false, with *length 0 and `out` zero-filled, when it does not fit;
/// the unused rest of `out` is left alone.
bool CopyOut(BIO* bio, unsigned char* out, unsigned int* length);

/// Zero-fills the *length bytes of `out` and sets *length to 0; returns false.
bool FailOut(unsigned char* out, unsigned int* length);

}  // namespace Tarvinox
