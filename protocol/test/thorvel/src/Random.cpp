#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "Thorvel.h"

namespace Tarvinox {

namespace {

uint32_t RotateLeft(uint32_t value, int bits) {
    return (value << bits) | (value >> (32 - bits));
}

// Draws dropped after seeding: the first outputs from a state of few set bits still show
// that state.
constexpr int kWarmUp = 16;

}  // namespace

bool Random::Init() {
    unsigned char seed[sizeof _state];
    if (RAND_bytes(seed, sizeof seed) != 1) return false;
    Seed(seed, sizeof seed);
    OPENSSL_cleanse(seed, sizeof seed);
    return true;
}

void Random::Seed(const unsigned char* seed, unsigned int length) {
    const Random fresh;
    uint32_t state[4];
    for (int i = 0; i < 4; ++i) state[i] = fresh._state[i];
    state[0] ^= length;
    for (unsigned int i = 0; i < length; ++i) {
        state[(i / 4) % 4] ^= static_cast<uint32_t>(seed[i]) << (8 * (i % 4));
    }
    // The all-zero state would stay zero for good.
    if ((state[0] | state[1] | state[2] | state[3]) == 0) return Seed(nullptr, 0);
    for (int i = 0; i < 4; ++i) _state[i] = state[i];
    for (int i = 0; i < kWarmUp; ++i) Rand();
}

// xoshiro128** (Blackman and Vigna): a 128-bit xorshift state with a scrambled output.
unsigned int Random::Rand() {
    const uint32_t result = RotateLeft(_state[1] * 5, 7) * 9;
    const uint32_t shifted = _state[1] << 9;
    _state[2] ^= _state[0];
    _state[3] ^= _state[1];
    _state[1] ^= _state[2];
    _state[0] ^= _state[3];
    _state[2] ^= shifted;
    _state[3] = RotateLeft(_state[3], 11);
    return result;
}

}  // namespace Tarvinox
