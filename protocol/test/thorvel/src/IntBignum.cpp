// The Int operations that libcrypto's BIGNUM arithmetic does: each converts its operands to
// BIGNUM and the result back, so that Int itself keeps no pointer.
#include "IntBignum.h"

namespace Tarvinox {

namespace {

constexpr unsigned int kBytes = Int::kWords * 4;

}  // namespace

Bn ToBn(const Int& value) {
    unsigned char bytes[kBytes];
    const unsigned int count = value.Words() * 4;
    for (unsigned int i = 0; i < count; ++i) {
        bytes[i] = static_cast<unsigned char>(value._words[i / 4] >> (8 * (i % 4)));
    }
    Bn number(BN_lebin2bn(bytes, static_cast<int>(count), nullptr));
    if (number && value._sign != 0) BN_set_negative(number.get(), 1);
    return number;
}

Bn ToBnAbs(const Int& value) {
    Bn number = ToBn(value);
    if (number) BN_set_negative(number.get(), 0);
    return number;
}

bool FromBn(const BIGNUM* number, Int& value) {
    if (number == nullptr) {
        value.PutZero();
        return false;
    }
    Bn magnitude(BN_dup(number));
    if (!magnitude) {
        value.PutZero();
        return false;
    }
    BN_set_negative(magnitude.get(), 0);
    if (BN_num_bits(magnitude.get()) > static_cast<int>(Int::kBits)) BN_mask_bits(magnitude.get(), Int::kBits);
    unsigned char bytes[kBytes];
    if (BN_bn2binpad(magnitude.get(), bytes, kBytes) != static_cast<int>(kBytes)) {
        value.PutZero();
        return false;
    }
    value.PutBin(bytes, kBytes);
    if (BN_is_negative(number) && !BN_is_zero(magnitude.get())) value.Neg();
    return true;
}

namespace {

/// result = a op b by `operation` (a libcrypto function of the BN_div family shape).
template <typename Operation>
bool Apply(Int& result, Bn a, Bn b, Operation operation) {
    const BnCtx context(BN_CTX_new());
    const Bn out(BN_new());
    if (!context || !a || !b || !out || !operation(out.get(), a.get(), b.get(), context.get())) {
        result.PutZero();
        return false;
    }
    return FromBn(out.get(), result);
}

int Multiply(BIGNUM* out, const BIGNUM* a, const BIGNUM* b, BN_CTX* context) {
    return BN_mul(out, a, b, context);
}

int Divide(BIGNUM* out, const BIGNUM* a, const BIGNUM* b, BN_CTX* context) {
    return !BN_is_zero(b) && BN_div(out, nullptr, a, b, context);
}

int Remainder(BIGNUM* out, const BIGNUM* a, const BIGNUM* b, BN_CTX* context) {
    return !BN_is_zero(b) && BN_nnmod(out, a, b, context);
}

int Gcd(BIGNUM* out, const BIGNUM* a, const BIGNUM* b, BN_CTX* context) {
    return BN_gcd(out, a, b, context);
}

}  // namespace

bool Int::MulAbs(const Int& other) {
    return Apply(*this, ToBnAbs(*this), ToBnAbs(other), Multiply);
}

bool Int::DivAbs(const Int& other) {
    return Apply(*this, ToBnAbs(*this), ToBnAbs(other), Divide);
}

bool Int::ModAbs(const Int& other) {
    return Apply(*this, ToBnAbs(*this), ToBnAbs(other), Remainder);
}

bool Int::Mul(const Int& other) {
    return Apply(*this, ToBn(*this), ToBn(other), Multiply);
}

bool Int::Div(const Int& other) {
    return Apply(*this, ToBn(*this), ToBn(other), Divide);
}

bool Int::Mod(const Int& other) {
    return Apply(*this, ToBn(*this), ToBn(other), Remainder);
}

bool Int::GCD(const Int& a, const Int& b) {
    return Apply(*this, ToBnAbs(a), ToBnAbs(b), Gcd);
}

bool Int::MulInvGCD(const Int& a, const Int& b, Int& inverse) {
    const Bn modulus = ToBnAbs(a);
    const Bn value = ToBnAbs(b);
    const BnCtx context(BN_CTX_new());
    const Bn divisor(BN_new());
    const Bn result(BN_new());
    if (!modulus || !value || !context || !divisor || !result ||
        !BN_gcd(divisor.get(), modulus.get(), value.get(), context.get())) {
        PutZero();
        inverse.PutZero();
        return false;
    }
    // The inverse is taken before this object changes: it may be one of the operands.
    const bool invertible = BN_is_one(divisor.get()) && !BN_is_one(modulus.get()) &&
                            BN_mod_inverse(result.get(), value.get(), modulus.get(), context.get()) != nullptr;
    if (!invertible) BN_zero(result.get());
    const bool stored = FromBn(divisor.get(), *this);
    return FromBn(result.get(), inverse) && stored;
}

bool Int::MontExp(const Int& base, const Int& exponent, const Int& modulus) {
    const Bn power = ToBnAbs(exponent);
    const Bn divisor = ToBnAbs(modulus);
    Bn number = ToBn(base);
    const BnCtx context(BN_CTX_new());
    const Bn out(BN_new());
    if (!power || !divisor || !number || !context || !out || BN_is_zero(divisor.get()) ||
        !BN_nnmod(number.get(), number.get(), divisor.get(), context.get()) ||
        !BN_mod_exp(out.get(), number.get(), power.get(), divisor.get(), context.get())) {
        PutZero();
        return false;
    }
    return FromBn(out.get(), *this);
}

int Int::IsPrime() const {
    const Bn number = ToBn(*this);
    const BnCtx context(BN_CTX_new());
    if (!number || !context || BN_is_negative(number.get())) return 0;
    return BN_check_prime(number.get(), context.get(), nullptr) == 1 ? 1 : 0;
}

bool Int::PutPrime(Random& random, unsigned int bits) {
    if (bits < 2 || bits > kBits) {
        PutZero();
        return false;
    }
    const BnCtx context(BN_CTX_new());
    if (!context) {
        PutZero();
        return false;
    }
    // About one odd number of `bits` bits in bits / 3 is prime, so a fair generator fails
    // this many attempts with a chance below e^-180; one that keeps repeating a composite
    // ends here instead of looping for good.
    const unsigned int attempts = 64 * bits;
    for (unsigned int attempt = 0; attempt < attempts; ++attempt) {
        // A candidate of exactly `bits` bits with its two top bits set, odd when it can be.
        PutRandom(random, bits);
        SetBit(bits - 1);
        SetBit(bits - 2);
        if (bits > 2) SetBit(0);
        const Bn candidate = ToBn(*this);
        if (!candidate) {
            PutZero();
            return false;
        }
        const int prime = BN_check_prime(candidate.get(), context.get(), nullptr);
        if (prime < 0) {
            PutZero();
            return false;
        }
        if (prime == 1) return true;
    }
    PutZero();
    return false;
}

}  // namespace Tarvinox
