#pragma once

#include <ostream>

/// Helpers for byte arrays reached through a cursor or held through a pointer. Arrays
/// held through a pointer are allocated with new[].

/// Copies `length` bytes to *cursor and advances it. Returns where the bytes went; when
/// the target, the bytes or the length is empty, nothing is copied and *cursor is
/// returned. Null for a null cursor.
unsigned char* memcatlen(unsigned char** cursor, const unsigned char* bytes, unsigned int length);

/// Copies the characters of `text` (no terminator) to *cursor, stores their count in
/// *length and advances the cursor. Returns where they went; when the target, the text or
/// `length` is null, changes nothing and returns *cursor. Null for a null cursor.
unsigned char* memcatstr(unsigned char** cursor, const char* text, unsigned int* length);

/// Frees the held array and empties the holder. Always null.
unsigned char* memfreeptr(unsigned char** holder);

/// Makes the holder hold a new array of `length` + 1 bytes: a copy of `bytes` (zeros for
/// null) and a terminator; returns it. A length of 0 leaves the holder empty and returns
/// null. `bytes` may lie inside the array held before. When `bytes` is the held array
/// itself, nothing changes and it is returned.
unsigned char* memsetptr(unsigned char** holder, const unsigned char* bytes, unsigned int length);

/// Writes a newline, then one 72-character line per 16 bytes: the offset as four hex
/// digits, two blanks, the bytes in hex, and the printable ones between bars; then a
/// final newline.
void memdump(std::ostream& out, const unsigned char* bytes, unsigned int length);
