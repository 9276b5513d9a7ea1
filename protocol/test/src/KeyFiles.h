#pragma once

// The key and certificate files the public-key tests write into the current folder.

/// The built-in pass phrase of the key files: throwaway test data, not a secret.
extern const char kTestPassPhrase[];
/// Its length, 8.
extern const unsigned int kTestPassPhraseLength;

/// Creates or truncates the file `name` with permissions `mode` (also when it existed
/// before with others) and writes `length` bytes of `data`. false when it cannot be
/// opened or written whole.
bool WriteTestFile(const char* name, const unsigned char* data, unsigned int length, unsigned int mode);
