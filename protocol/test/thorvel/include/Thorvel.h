#pragma once

/// libthorvel: block ciphers, message digests and pseudo-random generators.
///
/// Bytes pass as unsigned char*, counts as unsigned int. An operation that can fail returns
/// false then, and an output it could not compute is filled with zero bytes; callers that
/// ignore the result see only wrong output, never stale or uninitialised bytes.

#include <cstdint>

struct evp_md_ctx_st;
struct evp_md_st;
struct evp_cipher_st;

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

}  // namespace Tarvinox
