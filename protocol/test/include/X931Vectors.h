#pragma once

/// The known answer of the ANSI X9.31 test: with E the triple-DES (EDE) encryption under
/// the key, I = E(DT) and R = E(I xor V).

/// The 24-byte key: three DES keys of 8 bytes.
extern const unsigned char* const X931_TDES_KEY;
/// The 8-byte date-time vector DT.
extern const unsigned char* const X931_TDES_DT;
/// The 8-byte seed V.
extern const unsigned char* const X931_TDES_V;
/// The 8-byte output R.
extern const unsigned char* const X931_TDES_R;
