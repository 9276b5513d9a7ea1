#pragma once

// Conversions between Int and libcrypto's BIGNUM, for the operations done on BIGNUM.

#include <openssl/bn.h>

#include <memory>

#include "Thorvel.h"

namespace Tarvinox {

struct BnFree {
    void operator()(BIGNUM* number) const { BN_clear_free(number); }
};
struct BnCtxFree {
    void operator()(BN_CTX* context) const { BN_CTX_free(context); }
};
/// An owned BIGNUM, cleared when freed.
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using BnCtx = std::unique_ptr<BN_CTX, BnCtxFree>;

/// The signed value of `value`; null when libcrypto fails.
Bn ToBn(const Int& value);
/// The magnitude of `value`; null when libcrypto fails.
Bn ToBnAbs(const Int& value);
/// Stores `number`, its magnitude reduced modulo 2^8224, into `value`. false, and zero,
/// for a null number or when libcrypto fails.
bool FromBn(const BIGNUM* number, Int& value);

}  // namespace Tarvinox
