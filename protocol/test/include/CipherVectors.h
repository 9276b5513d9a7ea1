#pragma once

#include <array>
#include <vector>

/// The known answers of the symmetric cipher tests.

/// One item of a cipher test. A null key or plain text is the one the item before left in
/// place.
struct CipherItem {
    /// The key to set before the item, or null: the key of the item before stays.
    const unsigned char* key;
    /// The plain text to copy into the input block, or null: the decryption of the item
    /// before left it there.
    const unsigned char* plain;
    /// The chaining value, set before the encryption and again before the decryption; null
    /// in ECB.
    const unsigned char* iv;
    /// The expected cipher text.
    const unsigned char* cipher;
};

/// The DES groups, in test order: single DES, then triple DES (EDE) with each known-answer
/// key three times.
enum class DesGroup { ECB, CBC, CFB, OFB, EdeECB, EdeCBC, EdeCFB, EdeOFB };

/// Items of a DES group: 4 each from the Variable Plaintext, Inverse Permutation, Variable
/// Key, Permutation Operation and Substitution Table known-answer tables.
constexpr unsigned int kDesGroupItems = 20;

/// The items of `group`, in test order. Keys are 8 bytes in the single-DES groups and 24
/// in the triple-DES ones; blocks and chaining values 8 bytes.
std::array<CipherItem, kDesGroupItems> DesItems(DesGroup group);

/// The triple-DES test with three different keys: a 24-byte key, a text padded with zero
/// bytes to 48, and its ECB encryption.
extern const unsigned char* const DES3_ECB_XX_KEY1;
extern const unsigned char* const DES3_ECB_XX_PLAIN1;
extern const unsigned char* const DES3_ECB_XX_CIPHER1;
/// The length of the text before its padding.
constexpr unsigned int kVaryingKeysTextLength = 44;

/// The AES groups, in test order.
enum class AesGroup { ECB128, ECB192, ECB256, CBC128, CBC192, CBC256 };

/// The items of `group`, in test order; each sets its key. Keys are 16, 24 or 32 bytes,
/// blocks and chaining values 16.
std::vector<CipherItem> AesItems(AesGroup group);
