#pragma once

// Files of the device that a client checks before it sends (certificates and keys), made
// and removed by tests inside the sandbox, whose /etc is a throw-away overlay.

#include <string>

namespace quessatest {

/// Creates `path` (and its folders) with a small text.
void placeFile(const std::string& path);
/// Removes `path` when it exists.
void removeFile(const std::string& path);

}  // namespace quessatest
