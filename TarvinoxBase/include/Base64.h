#pragma once

/// Base64 (RFC 4648, standard alphabet, "=" padding). Neither function writes a
/// terminator. Results: kTarvinoxSuccess or kTarvinoxFailure.

/// Encodes *length bytes of `in` into `out` and sets *length to the characters written.
/// With a non-zero `lineLength`, "\r\n" follows each group that brings the line to at
/// least `lineLength` characters, and ends a last, shorter line. `out` holds at least
/// 4 * ceil(n / 3) bytes plus 2 per line break.
int Base64Encode(unsigned char* out, const unsigned char* in, unsigned int* length,
                 unsigned int lineLength);

/// Decodes *length characters of `in` into `out` and sets *length to the bytes decoded.
/// "\r\n" where a group would start is skipped; one to three characters left at the end
/// are ignored. Fails for a character outside the alphabet, "=" in the first two places
/// of a group or before a character of the alphabet, and for any group after one that
/// ended in "=". `out` holds at least 3 * (n / 4) + 3 bytes.
int Base64Decode(unsigned char* out, const unsigned char* in, unsigned int* length);
