#pragma once

// Known answers from the openssl command: digests and cipher texts of byte strings, each
// run on a file in a temp folder of its own.

#include <string>
#include <vector>

#include "Program.h"

namespace thorveltest {

/// `bytes` as lower-case hexadecimal.
std::string Hex(const std::string& bytes);

/// `count` bytes of a fixed, varied pattern (every byte value occurs).
std::string Pattern(size_t count);

/// What `openssl dgst -<algorithm> -binary` gives for `message` (empty, with a test
/// failure, when the command fails).
std::string OpenSslDigest(const std::string& algorithm, const std::string& message);

/// What `openssl enc -<cipher> -nopad` gives for `input` under `key` and `iv` (both as
/// bytes; no -iv when `iv` is empty), decrypting when `decrypt` is set (empty, with a test
/// failure, when the command fails).
std::string OpenSslCipher(const std::string& cipher, const std::string& key, const std::string& iv,
                          const std::string& input, bool decrypt = false);

/// Runs openssl with `arguments` as they stand (files named by path) and gives its result
/// whatever its exit status.
zqtest::ProgramResult OpenSsl(const std::vector<std::string>& arguments);

}  // namespace thorveltest
