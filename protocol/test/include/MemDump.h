#pragma once

/// Writes a dump of `length` bytes at `data` to standard output: an empty line, one line
/// per 16 bytes (offset, the bytes in hexadecimal, the printable ones as characters) and an
/// empty line.
void MemDump(const unsigned char* data, unsigned int length);
