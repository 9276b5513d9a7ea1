// The known answers of the AES tests. ECB: the cipher example of FIPS 197 appendix B (A of
// the 128-bit group), the examples of its appendix C (A of the 192- and 256-bit groups, B of
// the 128-bit one), and count 0 of the AESAVS VarKey, KeySbox and VarTxt known-answer tables
// (1, 2, 3). CBC: the four blocks of the CBC-AES examples of SP 800-38A F.2.1, F.2.3 and
// F.2.5, each block an item of its own whose chaining value is the cipher text of the block
// before it (the example's IV for block 1).
#include "CipherVectors.h"

#include "HexBytes.h"

namespace {

// Shared by seven items: it is the plain text of items 1 and 2 for each of the three key sizes and
// also the key of item 3 of the 128-bit group, where key and block are both 16 bytes long. An edit
// here changes the input of all seven, while their expected cipher texts stay as they are.
constexpr auto kZeroBlock = FromHex("00000000000000000000000000000000");
// The plain text of item 3 for each key size. AES numbers bits from the most significant bit of
// the first byte, so a first byte of 80 followed by zeros sets bit 0 alone.
constexpr auto kFirstBitBlock = FromHex("80000000000000000000000000000000");
// One plain text for three key sizes: item B of the 128-bit group and item A of the 192- and
// 256-bit groups differ only in key and cipher text.
constexpr auto kCountingBlock = FromHex("00112233445566778899aabbccddeeff");

// 128-bit ECB.
constexpr auto kFips197Key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
constexpr auto kFips197Plain = FromHex("3243f6a8885a308d313198a2e0370734");
constexpr auto kFips197Cipher = FromHex("3925841d02dc09fbdc118597196a0b32");
// The bytes count up from 00 to 0f. The 192-bit key continues the same count to 17 and the 256-bit
// key to 1f, which gives 16, 24 and 32 bytes.
constexpr auto kCounting128Key = FromHex("000102030405060708090a0b0c0d0e0f");
constexpr auto kCounting128Cipher = FromHex("69c4e0d86a7b0430d8cdb78070b4c55a");
// Holds the same bytes as kFirstBitBlock, but as a key. Items 1 and 3 of the 128-bit group are
// mirror images: key 80... with a zero block gives 0edd33d3..., and a zero key with block 80...
// gives 3ad78e72.... Exchanging key and plain text in one of them therefore produces the other's
// cipher text.
constexpr auto kVarKey128Key = FromHex("80000000000000000000000000000000");
constexpr auto kVarKey128Cipher = FromHex("0edd33d3c621e546455bd8ba1418bec8");
constexpr auto kKeySbox128Key = FromHex("10a58869d74be5a374cf867cfb473859");
constexpr auto kKeySbox128Cipher = FromHex("6d251e6944b051e04eaa6fb4dbf78465");
constexpr auto kVarTxt128Cipher = FromHex("3ad78e726c1ec02b7ebfe92b23d9ec34");

// 192-bit ECB.
constexpr auto kCounting192Key = FromHex("000102030405060708090a0b0c0d0e0f1011121314151617");
constexpr auto kCounting192Cipher = FromHex("dda97ca4864cdfe06eaf70a0ec0d7191");
constexpr auto kVarKey192Key = FromHex("800000000000000000000000000000000000000000000000");
constexpr auto kVarKey192Cipher = FromHex("de885dc87f5a92594082d02cc1e1b42c");
constexpr auto kKeySbox192Key = FromHex("e9f065d7c13573587f7875357dfbb16c53489f6a4bd0f7cd");
constexpr auto kKeySbox192Cipher = FromHex("0956259c9cd5cfd0181cca53380cde06");
// A constant of its own because a 192-bit key is 24 bytes long. The exported pointers carry no
// length, so pointing the key at the 16-byte kZeroBlock would compile and let the cipher read past
// its end.
constexpr auto kZero192Key = FromHex("000000000000000000000000000000000000000000000000");
constexpr auto kVarTxt192Cipher = FromHex("6cd02513e8d4dc986b4afe087a60bd0c");

// 256-bit ECB.
constexpr auto kCounting256Key = FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
constexpr auto kCounting256Cipher = FromHex("8ea2b7ca516745bfeafc49904b496089");
constexpr auto kVarKey256Key = FromHex("8000000000000000000000000000000000000000000000000000000000000000");
constexpr auto kVarKey256Cipher = FromHex("e35a6dcb19b201a01ebcfa8aa22b5759");
constexpr auto kKeySbox256Key = FromHex("c47b0294dbbbee0fec4757f22ffeee3587ca4730c3d33b691df38bab076bc558");
constexpr auto kKeySbox256Cipher = FromHex("46f2fb342d6f0ab477476fc501242c5f");
// Separate from kZeroBlock and kZero192Key for the same reason: the key schedule reads 32 bytes
// here.
constexpr auto kZero256Key = FromHex("0000000000000000000000000000000000000000000000000000000000000000");
constexpr auto kVarTxt256Cipher = FromHex("ddc6bf790c15760d8d9aeb6f9a75fd4e");

// CBC: the plain text and IV shared by the three examples.
constexpr auto kCbcIV = FromHex("000102030405060708090a0b0c0d0e0f");
// Index 0 to 3 stands for block 1 to 4. The element type is spelled out because an array cannot be
// declared with auto; each text of 32 hexadecimal digits gives the 16 bytes of one element.
constexpr ByteString<16> kCbcPlain[4] = {
    FromHex("6bc1bee22e409f96e93d7e117393172a"),
    FromHex("ae2d8a571e03ac9c9eb76fac45af8e51"),
    FromHex("30c81c46a35ce411e5fbc1191a0a52ef"),
    FromHex("f69f2445df4f9b17ad2b417be66c3710"),
};
// The same bytes as kFips197Key, kept apart so that the ECB and CBC items do not depend on each
// other's constants.
constexpr auto kCbc128Key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
// Entries 0 to 2 serve twice: each is the expected cipher text of its own block and the chaining
// value of the next. A wrong byte in entry 0 would thus make both item 1 and item 2 fail; entry 3
// is used only as an expected result.
constexpr ByteString<16> kCbc128Cipher[4] = {
    FromHex("7649abac8119b246cee98e9b12e9197d"),
    FromHex("5086cb9b507219ee95db113a917678b2"),
    FromHex("73bed6b8e3c1743b7116e69e22229516"),
    FromHex("3ff1caa1681fac09120eca307586e1a7"),
};
constexpr auto kCbc192Key = FromHex("8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b");
// Chained in the same way as the 128-bit list, from the same IV and plain text, so only the key
// accounts for the different values.
constexpr ByteString<16> kCbc192Cipher[4] = {
    FromHex("4f021db243bc633d7178183a9fa071e8"),
    FromHex("b4d9ada9ad7dedf4e5e738763f69145a"),
    FromHex("571b242012fb7ae07fa9baac3df102e0"),
    FromHex("08b0e27988598881d920a9e64f5615cd"),
};
constexpr auto kCbc256Key = FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
constexpr ByteString<16> kCbc256Cipher[4] = {
    FromHex("f58c4c04d6e5f1ba779eabfb5f7bfbd6"),
    FromHex("9cfc4e967edb808d679f777bc6702c7d"),
    FromHex("39f23369a9d9bacfa530e26304231461"),
    FromHex("b2eb05e2c39be9fcda6c19078c6a9d1b"),
};

}  // namespace

// A const object at namespace scope has internal linkage by default; extern makes these pointers
// visible to other source files. The bytes they point to have static storage, so the pointers stay
// valid for the whole run and nobody frees them. Only the address is exported: the reader must
// know from the group that a block has 16 bytes and a key 16, 24 or 32.
extern const unsigned char* const AES_128ECBKEYA = kFips197Key.data;
extern const unsigned char* const AES_128ECBPLAINA = kFips197Plain.data;
extern const unsigned char* const AES_128ECBCIPHERA = kFips197Cipher.data;
extern const unsigned char* const AES_128ECBKEYB = kCounting128Key.data;
extern const unsigned char* const AES_128ECBPLAINB = kCountingBlock.data;
extern const unsigned char* const AES_128ECBCIPHERB = kCounting128Cipher.data;
extern const unsigned char* const AES_128ECBKEY1 = kVarKey128Key.data;
extern const unsigned char* const AES_128ECBPLAIN1 = kZeroBlock.data;
extern const unsigned char* const AES_128ECBCIPHER1 = kVarKey128Cipher.data;
extern const unsigned char* const AES_128ECBKEY2 = kKeySbox128Key.data;
extern const unsigned char* const AES_128ECBPLAIN2 = kZeroBlock.data;
extern const unsigned char* const AES_128ECBCIPHER2 = kKeySbox128Cipher.data;
// The zero block acts as the key here, which works only in the 128-bit group.
extern const unsigned char* const AES_128ECBKEY3 = kZeroBlock.data;
extern const unsigned char* const AES_128ECBPLAIN3 = kFirstBitBlock.data;
extern const unsigned char* const AES_128ECBCIPHER3 = kVarTxt128Cipher.data;

// The 192- and 256-bit groups have no item B; their A corresponds to B of the 128-bit group, with
// the same plain text under a longer counting key.
extern const unsigned char* const AES_192ECBKEYA = kCounting192Key.data;
extern const unsigned char* const AES_192ECBPLAINA = kCountingBlock.data;
extern const unsigned char* const AES_192ECBCIPHERA = kCounting192Cipher.data;
extern const unsigned char* const AES_192ECBKEY1 = kVarKey192Key.data;
extern const unsigned char* const AES_192ECBPLAIN1 = kZeroBlock.data;
extern const unsigned char* const AES_192ECBCIPHER1 = kVarKey192Cipher.data;
extern const unsigned char* const AES_192ECBKEY2 = kKeySbox192Key.data;
extern const unsigned char* const AES_192ECBPLAIN2 = kZeroBlock.data;
extern const unsigned char* const AES_192ECBCIPHER2 = kKeySbox192Cipher.data;
extern const unsigned char* const AES_192ECBKEY3 = kZero192Key.data;
extern const unsigned char* const AES_192ECBPLAIN3 = kFirstBitBlock.data;
extern const unsigned char* const AES_192ECBCIPHER3 = kVarTxt192Cipher.data;

extern const unsigned char* const AES_256ECBKEYA = kCounting256Key.data;
extern const unsigned char* const AES_256ECBPLAINA = kCountingBlock.data;
extern const unsigned char* const AES_256ECBCIPHERA = kCounting256Cipher.data;
extern const unsigned char* const AES_256ECBKEY1 = kVarKey256Key.data;
extern const unsigned char* const AES_256ECBPLAIN1 = kZeroBlock.data;
extern const unsigned char* const AES_256ECBCIPHER1 = kVarKey256Cipher.data;
extern const unsigned char* const AES_256ECBKEY2 = kKeySbox256Key.data;
extern const unsigned char* const AES_256ECBPLAIN2 = kZeroBlock.data;
extern const unsigned char* const AES_256ECBCIPHER2 = kKeySbox256Cipher.data;
extern const unsigned char* const AES_256ECBKEY3 = kZero256Key.data;
extern const unsigned char* const AES_256ECBPLAIN3 = kFirstBitBlock.data;
extern const unsigned char* const AES_256ECBCIPHER3 = kVarTxt256Cipher.data;

extern const unsigned char* const AES_128CBCKEY1 = kCbc128Key.data;
// Block 1 is the only one chained to the IV; the items after it take a cipher text in its place.
extern const unsigned char* const AES_128CBCIV1 = kCbcIV.data;
extern const unsigned char* const AES_128CBCPLAIN1 = kCbcPlain[0].data;
extern const unsigned char* const AES_128CBCCIPHER1 = kCbc128Cipher[0].data;
extern const unsigned char* const AES_128CBCKEY2 = kCbc128Key.data;
// CBC encrypts the plain text xor the previous cipher text. For block 2 that is ae2d8a57... xor
// 7649abac..., so the cipher's input starts with d86421fb. The index of the chaining value is
// always one below that of the plain and cipher text.
extern const unsigned char* const AES_128CBCIV2 = kCbc128Cipher[0].data;
extern const unsigned char* const AES_128CBCPLAIN2 = kCbcPlain[1].data;
extern const unsigned char* const AES_128CBCCIPHER2 = kCbc128Cipher[1].data;
extern const unsigned char* const AES_128CBCKEY3 = kCbc128Key.data;
extern const unsigned char* const AES_128CBCIV3 = kCbc128Cipher[1].data;
extern const unsigned char* const AES_128CBCPLAIN3 = kCbcPlain[2].data;
extern const unsigned char* const AES_128CBCCIPHER3 = kCbc128Cipher[2].data;
extern const unsigned char* const AES_128CBCKEY4 = kCbc128Key.data;
extern const unsigned char* const AES_128CBCIV4 = kCbc128Cipher[2].data;
extern const unsigned char* const AES_128CBCPLAIN4 = kCbcPlain[3].data;
extern const unsigned char* const AES_128CBCCIPHER4 = kCbc128Cipher[3].data;

extern const unsigned char* const AES_192CBCKEY1 = kCbc192Key.data;
extern const unsigned char* const AES_192CBCIV1 = kCbcIV.data;
extern const unsigned char* const AES_192CBCPLAIN1 = kCbcPlain[0].data;
extern const unsigned char* const AES_192CBCCIPHER1 = kCbc192Cipher[0].data;
extern const unsigned char* const AES_192CBCKEY2 = kCbc192Key.data;
// The chaining value must come from the list of the same key size; an entry of kCbc128Cipher would
// compile here and give a wrong result.
extern const unsigned char* const AES_192CBCIV2 = kCbc192Cipher[0].data;
extern const unsigned char* const AES_192CBCPLAIN2 = kCbcPlain[1].data;
extern const unsigned char* const AES_192CBCCIPHER2 = kCbc192Cipher[1].data;
extern const unsigned char* const AES_192CBCKEY3 = kCbc192Key.data;
extern const unsigned char* const AES_192CBCIV3 = kCbc192Cipher[1].data;
extern const unsigned char* const AES_192CBCPLAIN3 = kCbcPlain[2].data;
extern const unsigned char* const AES_192CBCCIPHER3 = kCbc192Cipher[2].data;
extern const unsigned char* const AES_192CBCKEY4 = kCbc192Key.data;
extern const unsigned char* const AES_192CBCIV4 = kCbc192Cipher[2].data;
extern const unsigned char* const AES_192CBCPLAIN4 = kCbcPlain[3].data;
extern const unsigned char* const AES_192CBCCIPHER4 = kCbc192Cipher[3].data;

extern const unsigned char* const AES_256CBCKEY1 = kCbc256Key.data;
extern const unsigned char* const AES_256CBCIV1 = kCbcIV.data;
extern const unsigned char* const AES_256CBCPLAIN1 = kCbcPlain[0].data;
extern const unsigned char* const AES_256CBCCIPHER1 = kCbc256Cipher[0].data;
extern const unsigned char* const AES_256CBCKEY2 = kCbc256Key.data;
extern const unsigned char* const AES_256CBCIV2 = kCbc256Cipher[0].data;
extern const unsigned char* const AES_256CBCPLAIN2 = kCbcPlain[1].data;
extern const unsigned char* const AES_256CBCCIPHER2 = kCbc256Cipher[1].data;
extern const unsigned char* const AES_256CBCKEY3 = kCbc256Key.data;
extern const unsigned char* const AES_256CBCIV3 = kCbc256Cipher[1].data;
extern const unsigned char* const AES_256CBCPLAIN3 = kCbcPlain[2].data;
extern const unsigned char* const AES_256CBCCIPHER3 = kCbc256Cipher[2].data;
extern const unsigned char* const AES_256CBCKEY4 = kCbc256Key.data;
extern const unsigned char* const AES_256CBCIV4 = kCbc256Cipher[2].data;
extern const unsigned char* const AES_256CBCPLAIN4 = kCbcPlain[3].data;
extern const unsigned char* const AES_256CBCCIPHER4 = kCbc256Cipher[3].data;

// Builds a new list on each call. The items hold pointers to the constants above and own nothing,
// so copying or dropping the list leaves the vectors untouched. Each item is written as key, plain
// text, chaining value, cipher text, whereas the CBC constants above are listed with the IV before
// the plain text. All four are pointers of one type, so a swapped pair would compile.
std::vector<CipherItem> AesItems(AesGroup group) {
    switch (group) {
        case AesGroup::ECB128:
            // ECB encrypts each block by itself and has no chaining value, hence the null third
            // member in the ECB groups. Code that handles items of both modes must not read
            // through it here.
            return {{AES_128ECBKEYA, AES_128ECBPLAINA, nullptr, AES_128ECBCIPHERA},
                    {AES_128ECBKEYB, AES_128ECBPLAINB, nullptr, AES_128ECBCIPHERB},
                    {AES_128ECBKEY1, AES_128ECBPLAIN1, nullptr, AES_128ECBCIPHER1},
                    {AES_128ECBKEY2, AES_128ECBPLAIN2, nullptr, AES_128ECBCIPHER2},
                    {AES_128ECBKEY3, AES_128ECBPLAIN3, nullptr, AES_128ECBCIPHER3}};
        case AesGroup::ECB192:
            return {{AES_192ECBKEYA, AES_192ECBPLAINA, nullptr, AES_192ECBCIPHERA},
                    {AES_192ECBKEY1, AES_192ECBPLAIN1, nullptr, AES_192ECBCIPHER1},
                    {AES_192ECBKEY2, AES_192ECBPLAIN2, nullptr, AES_192ECBCIPHER2},
                    {AES_192ECBKEY3, AES_192ECBPLAIN3, nullptr, AES_192ECBCIPHER3}};
        case AesGroup::ECB256:
            return {{AES_256ECBKEYA, AES_256ECBPLAINA, nullptr, AES_256ECBCIPHERA},
                    {AES_256ECBKEY1, AES_256ECBPLAIN1, nullptr, AES_256ECBCIPHER1},
                    {AES_256ECBKEY2, AES_256ECBPLAIN2, nullptr, AES_256ECBCIPHER2},
                    {AES_256ECBKEY3, AES_256ECBPLAIN3, nullptr, AES_256ECBCIPHER3}};
        case AesGroup::CBC128:
            // Each block can be run alone and in any order, because its chaining value is the
            // published cipher text and not the output of the item before. A failure in block 2
            // therefore does not spoil the input of block 3.
            return {{AES_128CBCKEY1, AES_128CBCPLAIN1, AES_128CBCIV1, AES_128CBCCIPHER1},
                    {AES_128CBCKEY2, AES_128CBCPLAIN2, AES_128CBCIV2, AES_128CBCCIPHER2},
                    {AES_128CBCKEY3, AES_128CBCPLAIN3, AES_128CBCIV3, AES_128CBCCIPHER3},
                    {AES_128CBCKEY4, AES_128CBCPLAIN4, AES_128CBCIV4, AES_128CBCCIPHER4}};
        case AesGroup::CBC192:
            return {{AES_192CBCKEY1, AES_192CBCPLAIN1, AES_192CBCIV1, AES_192CBCCIPHER1},
                    {AES_192CBCKEY2, AES_192CBCPLAIN2, AES_192CBCIV2, AES_192CBCCIPHER2},
                    {AES_192CBCKEY3, AES_192CBCPLAIN3, AES_192CBCIV3, AES_192CBCCIPHER3},
                    {AES_192CBCKEY4, AES_192CBCPLAIN4, AES_192CBCIV4, AES_192CBCCIPHER4}};
        case AesGroup::CBC256:
            return {{AES_256CBCKEY1, AES_256CBCPLAIN1, AES_256CBCIV1, AES_256CBCCIPHER1},
                    {AES_256CBCKEY2, AES_256CBCPLAIN2, AES_256CBCIV2, AES_256CBCCIPHER2},
                    {AES_256CBCKEY3, AES_256CBCPLAIN3, AES_256CBCIV3, AES_256CBCCIPHER3},
                    {AES_256CBCKEY4, AES_256CBCPLAIN4, AES_256CBCIV4, AES_256CBCCIPHER4}};
    }
    // Reached only when no case matches. The caller then gets an empty list and no error, so a new
    // group needs its own case. Without this return, control would run off the end of a function
    // that must give a value, which is undefined behaviour.
    return {};
}
