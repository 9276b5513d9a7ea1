#pragma once

/// libthorvel: block ciphers, message digests, pseudo-random generators, multi-precision
/// integers, RSA and X.509 certificates.
///
/// Bytes pass as unsigned char*, counts as unsigned int. An operation that can fail returns
/// false then, and an output it could not compute is filled with zero bytes; callers that
/// ignore the result see only wrong output, never stale or uninitialised bytes.

#include <cstdint>

struct evp_md_ctx_st;
struct evp_md_st;
struct evp_cipher_st;
struct evp_pkey_st;
struct x509_st;

namespace Tarvinox {

// ---------------------------------------------------------------------------------------
// Message digests. Each class's constructor runs the Init of every class of its chain, base
// first, so a new object is ready for Update. One object serves any number of messages.

/// The digest state and the last finished digest of a message.
class Digest {
public:
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;
    virtual ~Digest();

    /// Digest of the `length` bytes at `data` as one whole message, in the algorithm of the
    /// last Init; whatever message was begun before is dropped.
    bool HashBuf(const unsigned char* data, unsigned int length);
    /// Adds `length` bytes to the message begun by the last Init. REQUIRES: an Init since
    /// the last End or HashBuf; false otherwise.
    bool Update(const unsigned char* data, unsigned int length);
    /// Finishes the message begun by the last Init. REQUIRES: an Init since the last End
    /// or HashBuf; false (and a zero digest) otherwise.
    bool End();
    /// Copies the last finished digest, Size() bytes, to `out` (zero bytes when none).
    void GetDigest(unsigned char* out) const;
    /// Bytes in a digest of the object's algorithm.
    unsigned int Size() const { return _size; }

protected:
    Digest() = default;
    /// Begins a new message in `algorithm`, which HashBuf then keeps using.
    bool Start(const evp_md_st* algorithm);

private:
    static constexpr unsigned int kMaxSize = 64;

    evp_md_ctx_st* _context = nullptr;
    const evp_md_st* _algorithm = nullptr;
    bool _open = false;
    unsigned int _size = 0;
    unsigned char _digest[kMaxSize] = {};
};

/// MD5 (16-byte digest).
class MD5 : public Digest {
public:
    MD5() { Init(); }
    /// Begins a new MD5 message.
    bool Init();
};

/// SHA-1 (20-byte digest); End finishes the SHA-1, SHA-256 and SHA-224 objects.
class SHA1 : public Digest {
public:
    SHA1() { Init(); }
    /// Begins a new SHA-1 message.
    bool Init();
};

/// SHA-256 (32-byte digest).
class SHA256 : public SHA1 {
public:
    SHA256() { Init(); }
    /// Begins a new SHA-256 message.
    bool Init();
};

/// SHA-224 (28-byte digest).
class SHA224 : public SHA256 {
public:
    SHA224() { Init(); }
    /// Begins a new SHA-224 message.
    bool Init();
};

/// SHA-512 (64-byte digest); End finishes the SHA-512 and SHA-384 objects.
class SHA512 : public Digest {
public:
    SHA512() { Init(); }
    /// Begins a new SHA-512 message.
    bool Init();
};

/// SHA-384 (48-byte digest).
class SHA384 : public SHA512 {
public:
    SHA384() { Init(); }
    /// Begins a new SHA-384 message.
    bool Init();
};

// ---------------------------------------------------------------------------------------
// Block ciphers. Every Encrypt and Decrypt takes one block, input first, output second; the
// two may be the same buffer. The chained modes carry their chaining value from call to
// call, so a message is handled block by block; SetIV starts a new message.

/// How the blocks of a message are chained: CFB and OFB feed back whole blocks.
enum class CipherMode { ECB, CBC, CFB, OFB };

/// A block cipher in one mode, on a one-block primitive of its subclass.
class Cipher {
public:
    virtual ~Cipher();

    /// Sets the chaining value of the next call: BlockSize() bytes from `iv`.
    void SetIV(const unsigned char* iv);
    /// Encrypts one block of `in` to `out` in the object's mode.
    virtual bool Encrypt(const unsigned char* in, unsigned char* out);
    /// Decrypts one block of `in` to `out` in the object's mode.
    virtual bool Decrypt(const unsigned char* in, unsigned char* out);
    /// Bytes in a block: 8 for the DES family, 16 for AES.
    unsigned int BlockSize() const { return _blockSize; }
    /// The chaining the object was made for.
    CipherMode Mode() const { return _mode; }

protected:
    static constexpr unsigned int kMaxBlock = 16;

    Cipher(unsigned int blockSize, CipherMode mode) : _blockSize(blockSize), _mode(mode) {}

    /// The primitive: one block through the raw cipher under the object's key.
    virtual bool EncryptBlock(const unsigned char* in, unsigned char* out) const = 0;
    virtual bool DecryptBlock(const unsigned char* in, unsigned char* out) const = 0;

private:
    /// One block of the mode's equations into `result`; the chaining value moves on only
    /// when the primitive succeeded.
    bool Chain(bool encrypt, const unsigned char* in, unsigned char* result);

    unsigned int _blockSize;
    CipherMode _mode;
    unsigned char _iv[kMaxBlock] = {};
};

/// DES: single DES under an 8-byte key, as triple DES (EDE) with that key three times.
class DES : public Cipher {
public:
    DES() : Cipher(kBlock, CipherMode::ECB) {}
    /// Takes an 8-byte key (parity bits are ignored).
    void SetKey(const unsigned char* key);

protected:
    static constexpr unsigned int kBlock = 8;
    static constexpr unsigned int kKey = 24;

    explicit DES(CipherMode mode) : Cipher(kBlock, mode) {}
    bool EncryptBlock(const unsigned char* in, unsigned char* out) const override;
    bool DecryptBlock(const unsigned char* in, unsigned char* out) const override;

    unsigned char _key[kKey] = {};
};

/// DES in cipher-block chaining mode.
class DESCBC : public DES {
public:
    DESCBC() : DES(CipherMode::CBC) {}
};

/// DES in 64-bit cipher feedback mode.
class DESCFB : public DES {
public:
    DESCFB() : DES(CipherMode::CFB) {}
};

/// DES in 64-bit output feedback mode.
class DESOFB : public DES {
public:
    DESOFB() : DES(CipherMode::OFB) {}
};

/// Triple DES (encrypt-decrypt-encrypt) under a 24-byte key, three DES keys of 8 bytes.
class DES3 : public DES {
public:
    DES3() = default;
    /// Takes a 24-byte key.
    void SetKey(const unsigned char* key);

protected:
    explicit DES3(CipherMode mode) : DES(mode) {}
};

/// Triple DES in cipher-block chaining mode.
class DES3CBC : public DES3 {
public:
    DES3CBC() : DES3(CipherMode::CBC) {}
};

/// Triple DES in 64-bit cipher feedback mode.
class DES3CFB : public DES3 {
public:
    DES3CFB() : DES3(CipherMode::CFB) {}
};

/// Triple DES in 64-bit output feedback mode.
class DES3OFB : public DES3 {
public:
    DES3OFB() : DES3(CipherMode::OFB) {}
};

/// AES under a 128-, 192- or 256-bit key.
class AES : public Cipher {
public:
    ~AES() override;
    /// Takes a key of the object's size: KeyBits() / 8 bytes.
    void SetKey(const unsigned char* key);
    unsigned int KeyBits() const { return _keyBits; }

protected:
    /// Throws std::invalid_argument for a key size other than 128, 192 or 256 bits.
    AES(unsigned int keyBits, CipherMode mode);
    bool EncryptBlock(const unsigned char* in, unsigned char* out) const override;
    bool DecryptBlock(const unsigned char* in, unsigned char* out) const override;

private:
    static constexpr unsigned int kBlock = 16;

    unsigned int _keyBits;
    const evp_cipher_st* _cipher;
    unsigned char _key[32] = {};
};

/// AES in electronic code book mode.
class AESECB : public AES {
public:
    /// Throws std::invalid_argument for a key size other than 128, 192 or 256 bits.
    explicit AESECB(unsigned int keyBits);
    ~AESECB() override;
};

/// AES in cipher-block chaining mode.
class AESCBC : public AES {
public:
    /// Throws std::invalid_argument for a key size other than 128, 192 or 256 bits.
    explicit AESCBC(unsigned int keyBits);
    ~AESCBC() override;
};

/// AES with a 128-bit key in electronic code book mode.
class AES128ECB : public AESECB {
public:
    AES128ECB();
    ~AES128ECB() override;
};

/// AES with a 192-bit key in electronic code book mode.
class AES192ECB : public AESECB {
public:
    AES192ECB();
    ~AES192ECB() override;
};

/// AES with a 256-bit key in electronic code book mode.
class AES256ECB : public AESECB {
public:
    AES256ECB();
    ~AES256ECB() override;
};

/// AES with a 128-bit key in cipher-block chaining mode.
class AES128CBC : public AESCBC {
public:
    AES128CBC();
    ~AES128CBC() override;
};

/// AES with a 192-bit key in cipher-block chaining mode.
class AES192CBC : public AESCBC {
public:
    AES192CBC();
    ~AES192CBC() override;
};

/// AES with a 256-bit key in cipher-block chaining mode.
class AES256CBC : public AESCBC {
public:
    AES256CBC();
    ~AES256CBC() override;
};

// ---------------------------------------------------------------------------------------
// Pseudo-random generators.

/// A fast generator for test data and sampling (xoshiro128**), not for keys. Passes the
/// FIPS 140-2 monobit, poker and runs tests. Before Init or Seed it yields one fixed
/// sequence.
class Random {
public:
    /// Seeds from the system's cryptographic generator. false, and the state unchanged,
    /// when that fails.
    bool Init();
    /// Seeds from `length` bytes at `seed`: the same seed gives the same sequence.
    void Seed(const unsigned char* seed, unsigned int length);
    /// The next 32-bit value.
    unsigned int Rand();

private:
    uint32_t _state[4] = {0x9E3779B9u, 0x243F6A88u, 0xB7E15162u, 0x6A09E667u};
};

/// ANSI X9.31 (appendix A.2.4) generator over three-key triple DES: for each 8-byte block
/// R, I = E(DT), R = E(I ^ V), V = E(R ^ I), then DT counts up by one (big-endian).
class PRNG {
public:
    /// Key and seed V from the system's cryptographic generator, DT from the clock. When
    /// that generator fails the object yields nothing (every call returns false).
    PRNG();
    /// A known generator: a 24-byte `key`, an 8-byte `seed` (V) and an 8-byte `dateTime`
    /// (the first DT).
    PRNG(const unsigned char* key, const unsigned char* seed, const unsigned char* dateTime);
    PRNG(const PRNG&) = delete;
    PRNG& operator=(const PRNG&) = delete;
    ~PRNG();

    /// The first four bytes of the next block, most significant first.
    bool GetRandomWord(unsigned int* out);
    /// `count` bytes from the next blocks; the unused rest of the last block is dropped.
    bool GetRandomBytes(unsigned char* out, unsigned int count);

private:
    static constexpr unsigned int kBlock = 8;

    bool NextBlock(unsigned char* out);

    DES3 _cipher;
    unsigned char _seed[kBlock] = {};
    unsigned char _dateTime[kBlock] = {};
    bool _ready = false;
};

// ---------------------------------------------------------------------------------------
// Multi-precision integers and public-key algorithms.

/// A signed integer of up to 8,224 bits in sign-magnitude form: 257 32-bit digit words,
/// least significant first. The class owns nothing outside the object, so values may be
/// copied and exchanged as raw memory.
///
/// Operations read the words 0 to _top of their operands and ignore the words above it,
/// which may hold anything; Bit and Word read the stored word whatever _top is. Results
/// are reduced modulo 2^8224 (a carry out of word 256 is lost), are stored with every word
/// above their top cleared, and leave _guard zero. An object may be its own operand. The
/// operations that can fail (division by zero, a bad digit, libcrypto) return false and
/// leave the result zero.
class Int {
public:
    static constexpr unsigned int kWords = 257;
    static constexpr unsigned int kBits = kWords * 32;

    unsigned int _words[kWords];
    /// Follows the digits; zero after every operation. Copied by Copy.
    unsigned int _guard;
    /// 0 for zero and positive values, -1 for negative ones.
    int _sign;
    /// Index of the most significant word in use (0 for zero).
    int _top;
    /// Index of the lowest non-zero word (0 for zero).
    int _low;

    Int() { PutZero(); }

    // Setting the value. PutZero clears all 257 words.
    void PutZero();
    void PutOne() { PutWord(1); }
    void PutTwo() { PutWord(2); }
    void PutWord(unsigned int value);
    /// `value` read as a signed 32-bit number.
    void PutLong(unsigned int value);
    /// `count` big-endian bytes; bytes beyond the capacity are dropped from the top.
    void PutBin(const unsigned char* bytes, unsigned int count);
    /// `count` hexadecimal digits, most significant first. false for another character.
    bool PutHex(const char* digits, unsigned int count);
    /// A decimal number, optionally after a "-". false for another character or no digit.
    bool PutString(const char* text);
    /// A random value below 2^bits from `random`.
    void PutRandom(Random& random, unsigned int bits);
    /// A random prime of exactly `bits` bits (at least 2) whose two top bits are set, so
    /// that the product of two has exactly twice as many. false, and zero, for fewer than
    /// 2 bits or when 64 * `bits` candidates from `random` were all composite.
    bool PutPrime(Random& random, unsigned int bits);
    /// Sets word `index` (below 257) to `value`; the top and low indexes follow, and the
    /// words between the old top and a new one become zero.
    void SetWord(unsigned int index, unsigned int value);
    /// SetBit and ResetBit change the stored word that holds the bit, whatever _top is, and
    /// set it back with SetWord.
    void SetBit(unsigned int index);
    void ResetBit(unsigned int index);
    /// Makes this object a copy of `other`, every word and member included.
    void Copy(const Int& other);
    /// Changes the sign of a non-zero value.
    void Neg();

    // Reading the value.
    /// Bits up to the top word's highest set bit: _top * 32 plus that bit's place, and 1
    /// for a top word of zero.
    unsigned int Bits() const;
    unsigned int Bytes() const { return (Bits() + 7) / 8; }
    /// _top + 1 (a _top outside the capacity counts as its nearest bound).
    unsigned int Words() const;
    /// The stored word `index` (0 for an index past the capacity).
    unsigned int Word(unsigned int index) const;
    /// Non-zero when bit `index` of the stored words is set.
    unsigned int Bit(unsigned int index) const;
    /// The low `count` bytes of the magnitude, big-endian, into `out`.
    void Bin(unsigned char* out, unsigned int count) const;
    /// -1, 0 or 1 as this value is below, equal to or above `other`.
    int Compare(const Int& other) const;
    /// Compare of the magnitudes.
    int CompareAbs(const Int& other) const;
    bool operator>(const Int& other) const { return Compare(other) > 0; }
    /// Non-zero when the value is a prime (never for values below 2).
    int IsPrime() const;

    // Magnitude arithmetic: the operands' signs are ignored and the result is not negative,
    // except that SubAbs and DecrementAbs give the signed difference |this| - |other|.
    void Mul2();
    void Div2();
    void ShiftLeft(unsigned int bits);
    void ShiftRight(unsigned int bits);
    void IncrementAbs();
    void DecrementAbs();
    void AddAbs(const Int& other);
    void SubAbs(const Int& other);
    bool MulAbs(const Int& other);
    bool DivAbs(const Int& other);
    bool ModAbs(const Int& other);

    // Signed arithmetic. Mul2, Div2 and the shifts keep the sign. Div truncates towards
    // zero; Mod gives the remainder from 0 to |other| - 1.
    void Increment();
    void Decrement();
    Int& operator++() { Increment(); return *this; }
    Int& operator--() { Decrement(); return *this; }
    void Add(const Int& other);
    void Sub(const Int& other);
    bool Mul(const Int& other);
    bool Div(const Int& other);
    bool Mod(const Int& other);

    /// This object becomes the greatest common divisor of |a| and |b|.
    bool GCD(const Int& a, const Int& b);
    /// This object becomes gcd(|a|, |b|); when that is 1, `inverse` becomes the inverse of b
    /// modulo |a| (from 1 to |a| - 1), otherwise zero.
    bool MulInvGCD(const Int& a, const Int& b, Int& inverse);
    /// The inverse of an odd `value` modulo 2^32; 0 for an even one.
    static unsigned int MulInvWord(unsigned int value);
    /// This object becomes base^|exponent| modulo |modulus|. false, and zero, for a zero
    /// modulus.
    bool MontExp(const Int& base, const Int& exponent, const Int& modulus);

private:
    /// Stores the magnitude `words` (`count` words, the extra ones dropped) with `sign`.
    void Store(const unsigned int* words, unsigned int count, int sign);
    /// Recomputes _top and _low from the words up to index `last`, and the sign of zero.
    void Fit(unsigned int last);
    /// Adds (or subtracts, when `subtract`) the signed `other` to this value.
    void AddSigned(const Int& other, bool subtract);
};

/// An RSA key pair on libcrypto. N, E and D mirror the key (zero without one).
///
/// The block operations use PKCS#1 v1.5 padding. Each takes its output first, then its
/// input, then a length that the caller fills with the input's length and that comes back
/// holding the output's; every output buffer holds at least Size() bytes. Exports write
/// PEM text into `out`, whose size the caller puts in *length. A failure returns false with
/// *length 0 and the output buffer zero-filled.
class RSA {
public:
    Int N;
    Int E;
    Int D;

    RSA() = default;
    RSA(const RSA&) = delete;
    RSA& operator=(const RSA&) = delete;
    ~RSA();

    /// Creates a new key pair with a modulus of `bits` bits and public exponent 65537.
    bool Create(unsigned int bits);
    /// Encrypts under the public key (at most Size() - 11 input bytes).
    bool Encrypt(unsigned char* out, const unsigned char* in, unsigned int* length);
    /// Decrypts with the private key; the input is Size() bytes.
    bool Decrypt(unsigned char* out, const unsigned char* in, unsigned int* length);
    /// Signs the bytes themselves (no digest) with the private key.
    bool Sign(unsigned char* out, const unsigned char* in, unsigned int* length);
    /// Checks a signature of Sign with the public key and recovers the signed bytes.
    bool Verify(unsigned char* out, const unsigned char* in, unsigned int* length);
    /// The key pair as an unencrypted PKCS#8 private key ("PRIVATE KEY").
    bool ExportKey(unsigned char* out, unsigned int* length);
    /// The private key as PKCS#8 encrypted with AES-256-CBC under `passPhrase`
    /// ("ENCRYPTED PRIVATE KEY").
    bool ExportEncryptedKey(unsigned char* out, unsigned int* length, const char* passPhrase,
                            unsigned int passLength);
    /// Reads a private key, PEM or DER, encrypted or not, from *length bytes at *data, and
    /// moves *data and *length past it. On failure the key held before stays.
    bool Import(const unsigned char** data, unsigned int* length, const char* passPhrase,
                unsigned int passLength);
    /// Bytes in the modulus; 0 without a key.
    unsigned int Size() const;
    /// The libcrypto key, null without one; the object keeps it.
    evp_pkey_st* Key() const { return _key; }

private:
    /// Takes `key` in place of the held one and copies its numbers to N, E and D.
    bool Take(evp_pkey_st* key);
    bool Transform(bool privateKey, bool encrypt, unsigned char* out, const unsigned char* in,
                   unsigned int* length);

    evp_pkey_st* _key = nullptr;
};

/// An X.509 version 3 certificate under construction: set its fields and keys, then
/// ExportCert signs it (SHA-256) with the private key and encodes it.
class X509 {
public:
    /// 0: ExportCert writes DER; 1: PEM.
    unsigned int _encoding = 0;
    /// Bit 0 set: a certificate authority's certificate (basic constraints CA:TRUE, key
    /// usage for signing certificates and lists); clear: an end entity's (CA:FALSE).
    unsigned int _usage = 0;

    X509();
    X509(const X509&) = delete;
    X509& operator=(const X509&) = delete;
    ~X509();

    /// A distinguished name of "key = value" attributes joined by ";" (E for the e-mail
    /// address, C, ST, L, O, OU, CN). false for an unknown key or an attribute without "=".
    bool PutIssuer(const char* name);
    bool PutSubject(const char* name);
    /// The serial number as a decimal text.
    bool PutSerNo(const char* serial);
    /// A validity bound as "YYYYMMDDhhmmss" in UTC.
    bool PutNotBefore(const char* time);
    bool PutNotAfter(const char* time);
    /// The key the certificate is for.
    bool PutPubKey(const RSA& key);
    /// The key that signs the certificate; kept by the object.
    bool PutPrvKey(const RSA& key);
    /// Signs and encodes the certificate into `out`, whose size the caller puts in
    /// *length; false, with *length 0 and `out` zero-filled, when a field or key is missing
    /// or it does not fit.
    bool ExportCert(unsigned char* out, unsigned int* length);

private:
    x509_st* _cert;
    evp_pkey_st* _signer = nullptr;
};

}  // namespace Tarvinox
