#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// Keeps a file that is only ever appended to within a size: when the next line would take
/// it past the size, the file becomes its older copy, NAME.1 (one older copy is kept, the
/// one before is replaced), and the line starts a new file. A file that holds nothing yet
/// takes any line, so that a line larger than the size is still written whole.
class FileRotation {
public:
    /// What a file grows to by default before it is rotated.
    static constexpr std::uintmax_t kDefaultBytes = 8u * 1024 * 1024;

    /// The name of `name`'s older copy.
    static std::string OlderName(const std::string& name);
    /// Whether a file of `size` bytes is rotated before `adding` more are appended.
    static bool Due(std::uintmax_t size, std::size_t adding, std::uintmax_t limit);
    /// Makes `name` its older copy; false when it could not.
    static bool Rotate(const std::string& name);
    /// Rotates `name` when it is a regular file that is Due; true when it did.
    static bool RotateWhenDue(const std::string& name, std::size_t adding, std::uintmax_t limit);
};
