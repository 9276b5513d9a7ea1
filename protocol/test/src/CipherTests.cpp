// The known-answer tests of the block ciphers: each item is encrypted and judged against
// its cipher text, then decrypted again and judged against its plain text.
#include <cstring>
#include <iostream>
#include <memory>

#include "CipherVectors.h"
#include "TestConsole.h"
#include "Thorvel.h"
#include "UnitTests.h"

namespace {

/// Writes one result line: "OK" or "FAIL", the label, and " k of n" when `count` is set.
void WriteResult(bool same, const char* label, const char* operation, unsigned int k = 0, size_t count = 0) {
    std::cout << (same ? "OK" : "FAIL") << label << operation;
    if (count != 0) std::cout << ' ' << k << " of " << count;
    std::cout << '\n';
}

bool SameBlock(const unsigned char* a, const unsigned char* b, size_t size) {
    return std::memcmp(a, b, size) == 0;
}

/// One DES group: what it prints and the object it runs on. `triple` is the same object
/// when the group is triple DES, whose keys are 24 bytes.
struct DesGroupRun {
    DesGroup group;
    const char* header;
    const char* label;
    Tarvinox::DES& cipher;
    Tarvinox::DES3* triple;
};

constexpr unsigned int kDesBlock = 8;

/// Runs the 20 items of a group. Every chained item sets its IV before the encryption and
/// again before the decryption, so each call starts a message of one block. An item without
/// a plain text of its own encrypts what the decryption before left in `input`.
void RunDesGroup(const DesGroupRun& run, unsigned char* input, unsigned char* output) {
    std::cout << '\n' << run.header << '\n' << '\n';
    const unsigned char* plain = nullptr;
    unsigned int k = 0;
    for (const CipherItem& item : DesItems(run.group)) {
        ++k;
        if (item.key != nullptr) {
            if (run.triple != nullptr) {
                run.triple->SetKey(item.key);
            } else {
                run.cipher.SetKey(item.key);
            }
        }
        if (item.plain != nullptr) {
            plain = item.plain;
            std::memcpy(input, plain, kDesBlock);
        }
        if (item.iv != nullptr) run.cipher.SetIV(item.iv);
        run.cipher.Encrypt(input, output);
        WriteResult(SameBlock(output, item.cipher, kDesBlock), run.label, " Encrypt()", k, kDesGroupItems);
        if (item.iv != nullptr) run.cipher.SetIV(item.iv);
        run.cipher.Decrypt(output, input);
        WriteResult(SameBlock(input, plain, kDesBlock), run.label, " Decrypt()", k, kDesGroupItems);
    }
}

/// Triple DES under three different keys, block by block over the padded text.
void RunVaryingKeys(Tarvinox::DES3& cipher, unsigned char* input, unsigned char* output) {
    std::cout << '\n' << "Testing DES-EDE-ECB (Varying Keys)" << '\n' << '\n';
    cipher.SetKey(DES3_ECB_XX_KEY1);
    unsigned int left = kVaryingKeysTextLength;
    for (unsigned int offset = 0; left != 0; offset += kDesBlock) {
        std::memcpy(input, DES3_ECB_XX_PLAIN1 + offset, kDesBlock);
        left = left > kDesBlock ? left - kDesBlock : 0;
        cipher.Encrypt(input, output);
        WriteResult(SameBlock(output, DES3_ECB_XX_CIPHER1 + offset, kDesBlock), " DES-EDE-ECB", " Encrypt()");
        cipher.Decrypt(output, input);
        WriteResult(SameBlock(input, DES3_ECB_XX_PLAIN1 + offset, kDesBlock), " DES-EDE-ECB", " Decrypt()");
    }
}

/// One AES group: what it prints.
struct AesGroupText {
    AesGroup group;
    const char* header;
    const char* label;
};

std::unique_ptr<Tarvinox::AES> MakeAes(AesGroup group) {
    switch (group) {
        case AesGroup::ECB128:
            return std::make_unique<Tarvinox::AES128ECB>();
        case AesGroup::ECB192:
            return std::make_unique<Tarvinox::AES192ECB>();
        case AesGroup::ECB256:
            return std::make_unique<Tarvinox::AES256ECB>();
        case AesGroup::CBC128:
            return std::make_unique<Tarvinox::AES128CBC>();
        case AesGroup::CBC192:
            return std::make_unique<Tarvinox::AES192CBC>();
        case AesGroup::CBC256:
            break;
    }
    return std::make_unique<Tarvinox::AES256CBC>();
}

constexpr unsigned int kAesBlock = 16;

/// Runs the items of a group on `cipher`; each sets its key, and a CBC item its IV before
/// the encryption and again before the decryption.
void RunAesGroup(const AesGroupText& text, Tarvinox::AES& cipher) {
    const std::vector<CipherItem> items = AesItems(text.group);
    unsigned char output[kAesBlock] = {};
    unsigned char decrypted[kAesBlock] = {};
    unsigned int k = 0;
    for (const CipherItem& item : items) {
        ++k;
        cipher.SetKey(item.key);
        if (item.iv != nullptr) cipher.SetIV(item.iv);
        cipher.Encrypt(item.plain, output);
        WriteResult(SameBlock(output, item.cipher, kAesBlock), text.label, "::Encrypt()", k, items.size());
        if (item.iv != nullptr) cipher.SetIV(item.iv);
        cipher.Decrypt(output, decrypted);
        WriteResult(SameBlock(decrypted, item.plain, kAesBlock), text.label, "::Decrypt()", k, items.size());
    }
}

}  // namespace

void TestDES() {
    Tarvinox::DES des;
    Tarvinox::DESCBC desCbc;
    Tarvinox::DESCFB desCfb;
    Tarvinox::DESOFB desOfb;
    Tarvinox::DES3 des3;
    Tarvinox::DES3CBC des3Cbc;
    Tarvinox::DES3CFB des3Cfb;
    Tarvinox::DES3OFB des3Ofb;
    const DesGroupRun runs[] = {
        {DesGroup::ECB, "Testing DES-ECB (Electronic Cook-Book Mode)", " DES-ECB", des, nullptr},
        {DesGroup::CBC, "Testing DES-CBC (Cipher-Block Chaining Mode)", " DES-CBC", desCbc, nullptr},
        {DesGroup::CFB, "Testing DES-CFB (Cipher Feed-Back Mode)", " DES-CFB", desCfb, nullptr},
        {DesGroup::OFB, "Testing DES-OFB (Output Feed-Back Mode)", " DES-OFB", desOfb, nullptr},
        {DesGroup::EdeECB, "Testing DES-EDE-ECB (Electronic Cook-Book Mode)", " DES-EDE-ECB", des3, &des3},
        {DesGroup::EdeCBC, "Testing DES-EDE-CBC (Cipher-Block Chaining Mode)", " DES-EDE-CBC", des3Cbc, &des3Cbc},
        {DesGroup::EdeCFB, "Testing DES-EDE-CFB (Cipher Feed-Back Mode)", " DES-EDE-CFB", des3Cfb, &des3Cfb},
        {DesGroup::EdeOFB, "Testing DES-EDE-OFB (Output Feed-Back Mode)", " DES-EDE-OFB", des3Ofb, &des3Ofb},
    };

    WriteRule();
    std::cout << "Testing Data Encryption Standard (DES)" << '\n';
    WriteRule();
    unsigned char input[kDesBlock] = {};
    unsigned char output[kDesBlock] = {};
    for (const DesGroupRun& run : runs) {
        if (run.group == DesGroup::EdeECB) Prompt();
        if (run.group == DesGroup::EdeCBC) RunVaryingKeys(des3, input, output);
        RunDesGroup(run, input, output);
    }
    std::cout << '\n' << "End of DES tests" << '\n' << '\n';
    Prompt();
}

void TestAES() {
    const AesGroupText groups[] = {
        {AesGroup::ECB128, "Testing AES128ECB::Encrypt and AES128ECB::Decrypt", " AES128ECB"},
        {AesGroup::ECB192, "Testing AES192ECB::Encrypt and AES192ECB::Decrypt", " AES192ECB"},
        {AesGroup::ECB256, "Testing AES256ECB::Encrypt and AES256ECB::Decrypt", " AES256ECB"},
        {AesGroup::CBC128, "Testing AES128CBC::Encrypt and AES128CBC::Decrypt", " AES128CBC"},
        {AesGroup::CBC192, "Testing AES192CBC::Encrypt and AES192CBC::Decrypt", " AES192CBC"},
        {AesGroup::CBC256, "Testing AES256CBC::Encrypt and AES256CBC::Decrypt", " AES256CBC"},
    };
    constexpr size_t kGroups = sizeof(groups) / sizeof(groups[0]);

    WriteRule();
    std::cout << "Testing Advanced Encryption Standard (AES)" << '\n';
    WriteRule();
    // Each group's object lives to the end of the test; they go, the last-made first.
    std::unique_ptr<Tarvinox::AES> ciphers[kGroups];
    for (size_t g = 0; g < kGroups; ++g) {
        // The first CBC group's header follows the pause of the group before it at once.
        if (groups[g].group != AesGroup::CBC128) std::cout << '\n';
        std::cout << groups[g].header << '\n' << '\n';
        ciphers[g] = MakeAes(groups[g].group);
        RunAesGroup(groups[g], *ciphers[g]);
        if (g + 1 < kGroups) Prompt();
    }
    std::cout << '\n' << "End of AES tests" << '\n' << '\n';
    Prompt();
}
