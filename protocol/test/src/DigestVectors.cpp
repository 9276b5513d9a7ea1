// The messages and digests of the digest tests. MD5: the test suite of RFC 1321, appendix
// A.5. SHA-1 and SHA-2: "abc" and the two-block message of the FIPS 180 examples, one
// million "a" (fed as 10,000 blocks of 100), and the one-byte, 16-byte and long messages
// of the RFC 6234 test suite.
#include "DigestVectors.h"

#include "HexBytes.h"

namespace {

// A literal's array also holds a terminating zero that is not part of the message, so
// DigestVectors() gives the lengths as plain numbers: sizeof(kEmpty) is 1, while the length passed
// for it is 0.
const unsigned char kEmpty[] = "";
const unsigned char kA[] = "a";
const unsigned char kAbc[] = "abc";
const unsigned char kMessageDigest[] = "message digest";
const unsigned char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz";
// 26 + 26 + 10 = 62 bytes. MD5 padding needs at least 9 more (one marker byte and an 8-byte
// length), and 71 exceeds the 64-byte block, so the padding spills into a second block.
const unsigned char kAlphanumeric[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// The two literals are joined into 40 + 40 = 80 characters: one full 64-byte block and 16 bytes
// left for the next.
const unsigned char kDigits[] = "1234567890123456789012345678901234567890"
                                "1234567890123456789012345678901234567890";
// 56 bytes, the shortest message that needs a second 64-byte block: 56 + 1 marker byte + 8 length
// bytes = 65. With 55 bytes everything would still fit in one block.
const unsigned char kTwoBlocks256[] = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
// The counterpart for SHA-384 and SHA-512, whose blocks are 128 bytes and whose length field takes
// 16: 56 + 56 = 112 characters, and 112 + 1 + 16 = 129. The 56-byte message would fit in a single
// block there.
const unsigned char kTwoBlocks512[] =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmn"
    "hijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";
// One million "a" is this block 10,000 times.
const unsigned char kHundredA[] =
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";

// SHA-1: the one-byte, 16-byte and long messages of RFC 6234.
constexpr auto kSHA1OneByte = FromHex("5e");
constexpr auto kSHA1SixteenBytes = FromHex("9a7dfdf1ecead06ed646aa55fe757146");
// Five rows of 64 digits and one of 6 are 326 digits, so 163 bytes: two full 64-byte blocks and a
// tail of 35 that shares the third with the padding. DigestVectors() repeats the 163 as a number,
// so a change of length here must be made there too.
constexpr auto kSHA1Long = FromHex(
    "f78f92141bcd170ae89b4fba15a1d59f3fd84d223c9251bdacbbae61d05ed115"
    "a06a7ce117b7beead24421ded9c32592bd57edeae39c39fa1fe8946a84d0cf1f"
    "7beead1713e2e0959897347f67c80b0400c209815d6b10a683836fd5562a56ca"
    "b1a28e81b6576654631cf16566b86e3b33a108b05307c00aff14a768ed735060"
    "6a0f85e6a91d396f5b5cbe577f9b38807c7d523d6d792f6ebc24a4ecf2b3a427"
    "cdbbfb");

// SHA-256: the one-byte, 16-byte and long messages of RFC 6234.
constexpr auto kSHA256OneByte = FromHex("19");
constexpr auto kSHA256SixteenBytes = FromHex("e3d72570dcdd787ce3887ab2cd684652");
// As long as kSHA1Long but with other bytes; the expected digest fits this message alone, so the
// long messages cannot be exchanged between algorithms.
constexpr auto kSHA256Long = FromHex(
    "8326754e2277372f4fc12b20527afef04d8a056971b11ad57123a7c137760000"
    "d7bef6f3c1f7a9083aa39d810db310777dab8b1e7f02b84a26c773325f8b2374"
    "de7a4b5a58cb5c5cf35bcee6fb946e5bd694fa593a8beb3f9d6592ecedaa66ca"
    "82a29d0c51bcf9336230e5d784e4c0a43f8d79a30a165cbabe452b774b9c7109"
    "a97d138f129228966f6c0adc106aad5a9fdd30825769b2c671af6759df28eb39"
    "3d54d6");

// SHA-224: the one-byte, 16-byte and long messages of RFC 6234.
constexpr auto kSHA224OneByte = FromHex("07");
constexpr auto kSHA224SixteenBytes = FromHex("18804005dd4fbd1556299d6f9d93df62");
// 163 bytes again, because SHA-224 works on the same 64-byte blocks as SHA-256.
constexpr auto kSHA224Long = FromHex(
    "55b210079c61b53add520622d1ac97d5cdbe8cb33aa0ae344517bee4d7ba09ab"
    "c8533c5250887a43bebbac906c2e1837f26b36a59ae3be7814d506896b718b2a"
    "383ecdac16b96125553f416ff32c6674c74599a9005386d9ce1112245f48ee47"
    "0d396c1ed63b92670ca56ec84deea814b6135eca54392bdedb9489bc9b875a8b"
    "af0dc1ae785736914ab7daa264bc079d269f2c0d7eddd810a426145a0776f67c"
    "878273");

// SHA-512: the one-byte, 16-byte and long messages of RFC 6234.
constexpr auto kSHA512OneByte = FromHex("d0");
constexpr auto kSHA512SixteenBytes = FromHex("8d4e3c0e3889191491816e9d98bff0a0");
// Seven rows of 64 digits and one of 6 are 454 digits, so 227 bytes: one full 128-byte block and a
// tail of 99. The tail and its 17 bytes of marker and length make 116, so the padding still fits
// in the second block.
constexpr auto kSHA512Long = FromHex(
    "a55f20c411aad132807a502d65824e31a2305432aa3d06d3e282a8d84e0de1de"
    "6974bf495469fc7f338f8054d58c26c49360c3e87af56523acf6d89d03e56ff2"
    "f868002bc3e431edc44df2f0223d4bb3b243586e1a7d924936694fcbbaf88d95"
    "19e4eb50a644f8e4f95eb0ea95bc4465c8821aacd2fe15ab4981164bbb6dc32f"
    "969087a145b0d9cc9c67c22b763299419cc4128be9a077b3ace634064e6d9928"
    "3513dc06e7515d0d73132e9a0dc6d3b1f8b246f1a98a3fc72941b1e3bb2098e8"
    "bf16f268d64f0b0f4707fe1ea1a1791ba2f3c0c758e5f551863a96c949ad47d7"
    "fb40d2");

// SHA-384: the one-byte, 16-byte and long messages of RFC 6234.
constexpr auto kSHA384OneByte = FromHex("b9");
constexpr auto kSHA384SixteenBytes = FromHex("a41c497779c0375ff10a7f4e08591739");
// 227 bytes as for SHA-512, since both use 128-byte blocks.
constexpr auto kSHA384Long = FromHex(
    "399669e28f6b9c6dbcbb6912ec10ffcf74790349b7dc8fbe4a8e7b3b5621db0f"
    "3e7dc87f823264bbe40d1811c9ea2061e1c84ad10a23fac1727e7202fc3f5042"
    "e6bf58cba8a2746e1f64f9b9ea352c711507053cf4e5339d52865f25cc22b5e8"
    "7784a12fc961d66cb6e89573199a2ce6565cbdf13dca403832cfcb0e8b7211e8"
    "3af32a11ac17929ff1c073a51cc027aaedeff85aad7c2b7c5a803e2404d96d2a"
    "77357bda1a6daeed17151cb9bc5125a422e941de0ca0fc5011c23ecffefdd096"
    "76711cf3db0a3440720e1615c1f22fbc3c721de521e1b99ba1bd557740864214"
    "7ed096");

// The order is that of the MD5 messages: element 0 belongs to the empty one, element 6 to the 80
// digits. Moving an element without its message makes both tests fail. The 16 bytes of each are
// what TestMD5() has compared.
constexpr ByteString<16> kMD5Digests[] = {
    FromHex("d41d8cd98f00b204e9800998ecf8427e"),
    FromHex("0cc175b9c0f1b6a831c399e269772661"),
    FromHex("900150983cd24fb0d6963f7d28e17f72"),
    FromHex("f96b697d7cb7938d525a2f31aaf161d0"),
    FromHex("c3fcd3d76192e4007dfb496cca67e13b"),
    FromHex("d174ab98d277d9f5a5611c2c9f419d9f"),
    FromHex("57edf4a22be3c955ac49da2e2107b67a"),
};
// 40 digits give the 20 bytes of a SHA-1 digest. Element 2 is the digest of the whole million
// bytes, not of one kHundredA block.
constexpr ByteString<20> kSHA1Digests[] = {
    FromHex("a9993e364706816aba3e25717850c26c9cd0d89d"),
    FromHex("84983e441c3bd26ebaae4aa1f95129e5e54670f1"),
    FromHex("34aa973cd4c4daa4f61eeb2bdbad27316534016f"),
    FromHex("5e6f80a34a9798cafc6a5db96cc57ba4c4db59c2"),
    FromHex("82abff6605dbe1c17def12a394fa22a82b544a35"),
    FromHex("cb0082c8f197d260991ba6a460e76e202bad27b3"),
};
// Elements 0 to 2 belong to the messages shared between algorithms, 3 to 5 to the three hex
// messages of SHA-256 itself. The other SHA tables keep the same order.
constexpr ByteString<32> kSHA256Digests[] = {
    FromHex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"),
    FromHex("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"),
    FromHex("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"),
    FromHex("68aa2e2ee5dff96e3355e6c7ee373e3d6a4e17f75f9518d843709c0c9bc3e3d4"),
    FromHex("175ee69b02ba9b58e2b0a5fd13819cea573f3940a94f825128cf4209beabb4e8"),
    FromHex("97dbca7df46d62c8a422c941dd7e835b8ad3361763f7e9b2d95f4f0da6e1ccbc"),
};
// 28 bytes, seven of the eight 32-bit state words. SHA-224 starts from other values than SHA-256,
// so these are not shortened rows of kSHA256Digests: "abc" begins with 23097d here and with ba7816
// there.
constexpr ByteString<28> kSHA224Digests[] = {
    FromHex("23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"),
    FromHex("75388b16512776cc5dba5da1fd890150b0c6455cb4f58b1952522525"),
    FromHex("20794655980c91d8bbb4c1ea97618a4bf03f42581948b2ee4ee7ad67"),
    FromHex("00ecd5f138422b8ad74c9799fd826c531bad2fcabc7450bee2aa8c2a"),
    FromHex("df90d78aa78821c99b40ba4c966921accd8ffb1e98ac388e56191db1"),
    FromHex("0b31894ec8937ad9b91bdfbcba294d9adefaa18e09305e9f20d5c3a4"),
};
// Each element is 128 digits in two literals that the compiler joins. A comma between the halves
// would turn them into two arguments of FromHex().
constexpr ByteString<64> kSHA512Digests[] = {
    FromHex(
        "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
        "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"),
    FromHex(
        "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
        "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"),
    FromHex(
        "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973eb"
        "de0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b"),
    FromHex(
        "9992202938e882e73e20f6b69e68a0a7149090423d93c81bab3f21678d4aceee"
        "e50e4e8cafada4c85a54ea8306826c4ad6e74cece9631bfa8a549b4ab3fbba15"),
    FromHex(
        "cb0b67a4b8712cd73c9aabc0b199e9269b20844afb75acbdd1c153c9828924c3"
        "ddedaafe669c5fdd0bc66f630f6773988213eb1b16f517ad0de4b2f0c95c90f8"),
    FromHex(
        "c665befb36da189d78822d10528cbf3b12b3eef726039909c1a16a270d487193"
        "77966b957a878e720584779a62825c18da26415e49a7176a894e7510fd1451f5"),
};
// A row of 64 digits and one of 32 make 96, the 48 bytes of a SHA-384 digest.
constexpr ByteString<48> kSHA384Digests[] = {
    FromHex(
        "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed"
        "8086072ba1e7cc2358baeca134c825a7"),
    FromHex(
        "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712"
        "fcc7c71a557e2db966c3e9fa91746039"),
    FromHex(
        "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b"
        "07b8b3dc38ecc4ebae97ddd87f3d8985"),
    FromHex(
        "bc8089a19007c0b14195f4ecc74094fec64f01f90929282c2fb392881578208a"
        "d466828b1c6c283d2722cf0ad1ab6938"),
    FromHex(
        "c9a68443a005812256b8ec76b00516f0dbb74fab26d665913f194b6ffb0e91ea"
        "9967566b58109cbc675cc208e4c823f7"),
    FromHex(
        "4f440db1e6edd2899fa335f09515aa025ee177a79f4b4aaf38e42b5c4de660f5"
        "de8fb2a5b2fbd2a3cbffd20cff1288c0"),
};

}  // namespace

// A const variable at namespace scope is local to its source file by default; "extern" together
// with the initializer lets other files link to these pointers. The arrays behind them stay in the
// unnamed namespace and last as long as the program, so nobody has to free them.
extern const unsigned char* const MD5_INVECTOR1 = kEmpty;
extern const unsigned char* const MD5_INVECTOR2 = kA;
extern const unsigned char* const MD5_INVECTOR3 = kAbc;
extern const unsigned char* const MD5_INVECTOR4 = kMessageDigest;
extern const unsigned char* const MD5_INVECTOR5 = kAlphabet;
extern const unsigned char* const MD5_INVECTOR6 = kAlphanumeric;
extern const unsigned char* const MD5_INVECTOR7 = kDigits;
// The names count from 1 and the array from 0, so MD5_DIGEST7 is element 6. A pointer carries no
// size; whoever reads through it has to know the digest's 16 bytes.
extern const unsigned char* const MD5_DIGEST1 = kMD5Digests[0].data;
extern const unsigned char* const MD5_DIGEST2 = kMD5Digests[1].data;
extern const unsigned char* const MD5_DIGEST3 = kMD5Digests[2].data;
extern const unsigned char* const MD5_DIGEST4 = kMD5Digests[3].data;
extern const unsigned char* const MD5_DIGEST5 = kMD5Digests[4].data;
extern const unsigned char* const MD5_DIGEST6 = kMD5Digests[5].data;
extern const unsigned char* const MD5_DIGEST7 = kMD5Digests[6].data;

// The same array as MD5_INVECTOR3: the message is shared, only the expected digest differs.
extern const unsigned char* const SHA1_INVECTOR1 = kAbc;
extern const unsigned char* const SHA1_INVECTOR2 = kTwoBlocks256;
// Points to 100 bytes only. The count of 10000 in DigestVectors() makes the million; hashing the
// block once does not give SHA1_DIGEST3.
extern const unsigned char* const SHA1_INVECTOR3 = kHundredA;
extern const unsigned char* const SHA1_INVECTOR4 = kSHA1OneByte.data;
extern const unsigned char* const SHA1_INVECTOR5 = kSHA1SixteenBytes.data;
extern const unsigned char* const SHA1_INVECTOR6 = kSHA1Long.data;
extern const unsigned char* const SHA1_DIGEST1 = kSHA1Digests[0].data;
extern const unsigned char* const SHA1_DIGEST2 = kSHA1Digests[1].data;
extern const unsigned char* const SHA1_DIGEST3 = kSHA1Digests[2].data;
extern const unsigned char* const SHA1_DIGEST4 = kSHA1Digests[3].data;
extern const unsigned char* const SHA1_DIGEST5 = kSHA1Digests[4].data;
extern const unsigned char* const SHA1_DIGEST6 = kSHA1Digests[5].data;

extern const unsigned char* const SHA256_INVECTOR1 = kAbc;
extern const unsigned char* const SHA256_INVECTOR2 = kTwoBlocks256;
extern const unsigned char* const SHA256_INVECTOR3 = kHundredA;
extern const unsigned char* const SHA256_INVECTOR4 = kSHA256OneByte.data;
extern const unsigned char* const SHA256_INVECTOR5 = kSHA256SixteenBytes.data;
// This message contains zero bytes, its 31st and 32nd among them, so its length cannot be found by
// searching for a terminator.
extern const unsigned char* const SHA256_INVECTOR6 = kSHA256Long.data;
extern const unsigned char* const SHA256_DIGEST1 = kSHA256Digests[0].data;
extern const unsigned char* const SHA256_DIGEST2 = kSHA256Digests[1].data;
extern const unsigned char* const SHA256_DIGEST3 = kSHA256Digests[2].data;
extern const unsigned char* const SHA256_DIGEST4 = kSHA256Digests[3].data;
extern const unsigned char* const SHA256_DIGEST5 = kSHA256Digests[4].data;
extern const unsigned char* const SHA256_DIGEST6 = kSHA256Digests[5].data;

extern const unsigned char* const SHA224_INVECTOR1 = kAbc;
extern const unsigned char* const SHA224_INVECTOR2 = kTwoBlocks256;
extern const unsigned char* const SHA224_INVECTOR3 = kHundredA;
extern const unsigned char* const SHA224_INVECTOR4 = kSHA224OneByte.data;
extern const unsigned char* const SHA224_INVECTOR5 = kSHA224SixteenBytes.data;
extern const unsigned char* const SHA224_INVECTOR6 = kSHA224Long.data;
// 28 bytes each. Reading 32, as for the SHA-256 digests, would run past the end of the element.
extern const unsigned char* const SHA224_DIGEST1 = kSHA224Digests[0].data;
extern const unsigned char* const SHA224_DIGEST2 = kSHA224Digests[1].data;
extern const unsigned char* const SHA224_DIGEST3 = kSHA224Digests[2].data;
extern const unsigned char* const SHA224_DIGEST4 = kSHA224Digests[3].data;
extern const unsigned char* const SHA224_DIGEST5 = kSHA224Digests[4].data;
extern const unsigned char* const SHA224_DIGEST6 = kSHA224Digests[5].data;

extern const unsigned char* const SHA512_INVECTOR1 = kAbc;
// The 112-byte message, not the 56-byte one of the SHA-1, SHA-224 and SHA-256 sets; the length in
// DigestVectors() has to follow this choice.
extern const unsigned char* const SHA512_INVECTOR2 = kTwoBlocks512;
extern const unsigned char* const SHA512_INVECTOR3 = kHundredA;
extern const unsigned char* const SHA512_INVECTOR4 = kSHA512OneByte.data;
extern const unsigned char* const SHA512_INVECTOR5 = kSHA512SixteenBytes.data;
extern const unsigned char* const SHA512_INVECTOR6 = kSHA512Long.data;
extern const unsigned char* const SHA512_DIGEST1 = kSHA512Digests[0].data;
extern const unsigned char* const SHA512_DIGEST2 = kSHA512Digests[1].data;
extern const unsigned char* const SHA512_DIGEST3 = kSHA512Digests[2].data;
extern const unsigned char* const SHA512_DIGEST4 = kSHA512Digests[3].data;
extern const unsigned char* const SHA512_DIGEST5 = kSHA512Digests[4].data;
extern const unsigned char* const SHA512_DIGEST6 = kSHA512Digests[5].data;

// The first three messages are the very arrays of the SHA-512 set; the other three are SHA-384's
// own.
extern const unsigned char* const SHA384_INVECTOR1 = kAbc;
extern const unsigned char* const SHA384_INVECTOR2 = kTwoBlocks512;
extern const unsigned char* const SHA384_INVECTOR3 = kHundredA;
extern const unsigned char* const SHA384_INVECTOR4 = kSHA384OneByte.data;
extern const unsigned char* const SHA384_INVECTOR5 = kSHA384SixteenBytes.data;
extern const unsigned char* const SHA384_INVECTOR6 = kSHA384Long.data;
extern const unsigned char* const SHA384_DIGEST1 = kSHA384Digests[0].data;
extern const unsigned char* const SHA384_DIGEST2 = kSHA384Digests[1].data;
extern const unsigned char* const SHA384_DIGEST3 = kSHA384Digests[2].data;
extern const unsigned char* const SHA384_DIGEST4 = kSHA384Digests[3].data;
extern const unsigned char* const SHA384_DIGEST5 = kSHA384Digests[4].data;
extern const unsigned char* const SHA384_DIGEST6 = kSHA384Digests[5].data;

// Builds the list for one algorithm. An entry holds the message, the length of one pass, the
// number of passes and the expected digest. The messages and digests are given as pointers to the
// static arrays above, so the list remains usable after the call. RunDigestTest() walks it in
// order and numbers its result lines from 1, so the order here decides which message a result line
// refers to.
std::vector<DigestVector> DigestVectors(DigestAlgorithm algorithm) {
    // There is no default case, so a compiler that checks switches over enumerations can point out
    // an algorithm without a list.
    switch (algorithm) {
        case DigestAlgorithm::MD5:
            // The first entry has length 0: its digest comes from the padding alone. All pass
            // counts are 1, so each MD5 message goes through a single HashBuf() call.
            return {{MD5_INVECTOR1, 0, 1, MD5_DIGEST1},  {MD5_INVECTOR2, 1, 1, MD5_DIGEST2},
                    {MD5_INVECTOR3, 3, 1, MD5_DIGEST3},  {MD5_INVECTOR4, 14, 1, MD5_DIGEST4},
                    {MD5_INVECTOR5, 26, 1, MD5_DIGEST5}, {MD5_INVECTOR6, 62, 1, MD5_DIGEST6},
                    {MD5_INVECTOR7, 80, 1, MD5_DIGEST7}};
        case DigestAlgorithm::SHA1:
            // 100 x 10000 = 1,000,000 bytes. A count other than 1 makes RunDigestTest() use
            // Init(), Update() and End(). As 100 is no multiple of 64, the passes cross block
            // borders: the first one fills a block and leaves 36 bytes to be carried into the
            // next.
            return {{SHA1_INVECTOR1, 3, 1, SHA1_DIGEST1},     {SHA1_INVECTOR2, 56, 1, SHA1_DIGEST2},
                    {SHA1_INVECTOR3, 100, 10000, SHA1_DIGEST3}, {SHA1_INVECTOR4, 1, 1, SHA1_DIGEST4},
                    {SHA1_INVECTOR5, 16, 1, SHA1_DIGEST5},    {SHA1_INVECTOR6, 163, 1, SHA1_DIGEST6}};
        case DigestAlgorithm::SHA256:
            // The million bytes are exactly 15,625 blocks of 64, so the padding of the third
            // message takes a block of its own.
            return {{SHA256_INVECTOR1, 3, 1, SHA256_DIGEST1},     {SHA256_INVECTOR2, 56, 1, SHA256_DIGEST2},
                    {SHA256_INVECTOR3, 100, 10000, SHA256_DIGEST3}, {SHA256_INVECTOR4, 1, 1, SHA256_DIGEST4},
                    {SHA256_INVECTOR5, 16, 1, SHA256_DIGEST5},    {SHA256_INVECTOR6, 163, 1, SHA256_DIGEST6}};
        case DigestAlgorithm::SHA224:
            return {{SHA224_INVECTOR1, 3, 1, SHA224_DIGEST1},     {SHA224_INVECTOR2, 56, 1, SHA224_DIGEST2},
                    {SHA224_INVECTOR3, 100, 10000, SHA224_DIGEST3}, {SHA224_INVECTOR4, 1, 1, SHA224_DIGEST4},
                    {SHA224_INVECTOR5, 16, 1, SHA224_DIGEST5},    {SHA224_INVECTOR6, 163, 1, SHA224_DIGEST6}};
        case DigestAlgorithm::SHA512:
            // 112 and 227 replace the 56 and 163 of the 64-byte algorithms. With 128-byte blocks
            // the first pass of 100 completes no block; the second completes one and leaves 72
            // bytes.
            return {{SHA512_INVECTOR1, 3, 1, SHA512_DIGEST1},     {SHA512_INVECTOR2, 112, 1, SHA512_DIGEST2},
                    {SHA512_INVECTOR3, 100, 10000, SHA512_DIGEST3}, {SHA512_INVECTOR4, 1, 1, SHA512_DIGEST4},
                    {SHA512_INVECTOR5, 16, 1, SHA512_DIGEST5},    {SHA512_INVECTOR6, 227, 1, SHA512_DIGEST6}};
        case DigestAlgorithm::SHA384:
            // The lengths are those of SHA-512, but the digests are 48 bytes long, so TestSHA384()
            // passes 48 as the size to compare.
            return {{SHA384_INVECTOR1, 3, 1, SHA384_DIGEST1},     {SHA384_INVECTOR2, 112, 1, SHA384_DIGEST2},
                    {SHA384_INVECTOR3, 100, 10000, SHA384_DIGEST3}, {SHA384_INVECTOR4, 1, 1, SHA384_DIGEST4},
                    {SHA384_INVECTOR5, 16, 1, SHA384_DIGEST5},    {SHA384_INVECTOR6, 227, 1, SHA384_DIGEST6}};
    }
    // Reached only with a value that none of the cases names. RunDigestTest() would then print its
    // title and closing lines with no result between them.
    return {};
}
