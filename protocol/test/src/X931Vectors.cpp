// The known answer of the ANSI X9.31 test. The output was made with
//   K=0123456789abcdeffedcba987654321089abcdef01234567
//   printf 0102030405060708 | xxd -r -p | openssl enc -des-ede3 -nopad -K $K | xxd -p
//       (I = 99694f0aa1a4df37; I xor V = 19694f0aa1a4df37)
//   printf 19694f0aa1a4df37 | xxd -r -p | openssl enc -des-ede3 -nopad -K $K | xxd -p
#include "X931Vectors.h"

#include "HexBytes.h"

namespace {

constexpr auto kKey = FromHex("0123456789abcdeffedcba987654321089abcdef01234567");
constexpr auto kDateTime = FromHex("0102030405060708");
constexpr auto kSeed = FromHex("8000000000000000");
constexpr auto kOutput = FromHex("aeb9407d2b2b5890");

}  // namespace

extern const unsigned char* const X931_TDES_KEY = kKey.data;
extern const unsigned char* const X931_TDES_DT = kDateTime.data;
extern const unsigned char* const X931_TDES_V = kSeed.data;
extern const unsigned char* const X931_TDES_R = kOutput.data;
