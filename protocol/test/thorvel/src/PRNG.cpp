/*
 * Generates random bytes from a block cipher, a secret seed and a counter that begins at the clock
 * or at the caller's value. NextBlock advances seed and counter by one step, and the public calls
 * cut their words and bytes from its blocks. _ready is set once key, seed and counter are in
 * place; NextBlock refuses to work without it.
 */
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "Thorvel.h"
#include "XorBytes.h"

namespace Tarvinox {

namespace {

// DT as a big-endian counter.
void CountUp(unsigned char* counter, unsigned int length) {
    // Goes on to the next higher byte only while one wraps to zero: 00 FF becomes 01 00, and all
    // FF wraps to all zero.
    for (unsigned int i = length; i > 0 && ++counter[i - 1] == 0; --i) continue;
}

void PutBigEndian(unsigned char* out, uint32_t value) {
    for (int i = 3; i >= 0; --i, value >>= 8) out[i] = static_cast<unsigned char>(value);
}

}  // namespace

PRNG::PRNG() {
    unsigned char key[24];
    if (RAND_bytes(key, sizeof key) == 1 && RAND_bytes(_seed, sizeof _seed) == 1) {
        _cipher.SetKey(key);
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        PutBigEndian(_dateTime, static_cast<uint32_t>(now.tv_sec));
        PutBigEndian(_dateTime + 4, static_cast<uint32_t>(now.tv_nsec));
        _ready = true;
    }
    OPENSSL_cleanse(key, sizeof key);
}

PRNG::PRNG(const unsigned char* key, const unsigned char* seed, const unsigned char* dateTime) {
    _cipher.SetKey(key);
    std::memcpy(_seed, seed, kBlock);
    std::memcpy(_dateTime, dateTime, kBlock);
    _ready = true;
}

PRNG::~PRNG() {
    OPENSSL_cleanse(_seed, sizeof _seed);
}

bool PRNG::GetRandomWord(unsigned int* out) {
    unsigned char block[kBlock];
    const bool ok = NextBlock(block);
    *out = 0;
    // The first four bytes form the word, highest first. After a failure NextBlock has zeroed the
    // block, so the word is 0.
    for (int i = 0; i < 4; ++i) *out = *out << 8 | block[i];
    return ok;
}

bool PRNG::GetRandomBytes(unsigned char* out, unsigned int count) {
    unsigned char block[kBlock];
    while (count > 0) {
        const unsigned int part = std::min(count, kBlock);
        if (!NextBlock(block)) {
            std::memset(out, 0, count);
            return false;
        }
        std::memcpy(out, block, part);
        out += part;
        count -= part;
    }
    return true;
}

// One step of the generator. V and DT move on only after a whole successful step.
bool PRNG::NextBlock(unsigned char* out) {
    unsigned char intermediate[kBlock], mixed[kBlock], result[kBlock], seed[kBlock];
    bool ok = _ready && _cipher.Encrypt(_dateTime, intermediate);
    if (ok) {
        XorBytes(mixed, intermediate, _seed, kBlock);
        ok = _cipher.Encrypt(mixed, result);
    }
    if (ok) {
        // The next seed comes from the output mixed with the encrypted counter, so the output
        // alone does not give it without the key.
        XorBytes(mixed, result, intermediate, kBlock);
        ok = _cipher.Encrypt(mixed, seed);
    }
    if (!ok) {
        std::memset(out, 0, kBlock);
        return false;
    }
    std::memcpy(_seed, seed, kBlock);
    CountUp(_dateTime, kBlock);
    std::memcpy(out, result, kBlock);
    return true;
}

}  // namespace Tarvinox
