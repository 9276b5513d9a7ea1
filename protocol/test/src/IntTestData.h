#pragma once

// Fixed data of the multi-precision integer test.

/// The 48 bytes 0x00, 0x01, ... 0x2F.
extern const unsigned char* INTHEX_VECTOR;
constexpr unsigned int kIntHexVectorLength = 48;

/// Big-endian bytes of PutBin: 0x0123456789ABCDEF after two zero bytes.
constexpr unsigned char kPutBinBytes[] = {0x00, 0x00, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
/// Big-endian bytes of the carry across a word in Mul2.
constexpr unsigned char kMul2Bytes[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00};
/// 64 hexadecimal digits, 40 "F" then 24 "0", shifted left and back.
constexpr char kShiftHex[] = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF000000000000000000000000";
