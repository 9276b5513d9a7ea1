#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

/// Keeps a file that is only ever appended to within a size: when the next line would take
/// it past the size, the file becomes its older copy, NAME.1 (one older copy is kept, the
/// one before is replaced), and the line starts a new file. A file that holds nothing yet
/// takes any line, so that a line larger than the size is still written whole.
///
/// On a disk short of room the log makes room from its own oldest lines (Prepare): it is
/// rotated sooner, at half of what it may hold there, so that the newest half stays, and
/// when even that leaves too little its older copy goes.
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
    /// Readies the log file `name` for `adding` more bytes, when the disk lets the log add
    /// `room()` more: rotated when Due at `limit`, or at half of what the log may hold (the
    /// file, its older copy and the room) when that is less; and when the room is still
    /// short, the older copy is removed. Whether the bytes fit now; `rotated` tells whether
    /// the file became its older copy (a writer holding it open opens it anew). A pipe or a
    /// device in place of the file is left as it is, and takes the bytes.
    static bool Prepare(const std::string& name, std::size_t adding, std::uintmax_t limit,
                        const std::function<std::uintmax_t()>& room, bool& rotated);
};
