#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

/// Keeps a file that is only ever appended to within a size: when the next line would take
/// it past the size, the file becomes its older copy, NAME.1 (one older copy is kept, the
/// one before is replaced), and the line starts a new file. A file that holds nothing yet
/// takes any line, so that a line larger than the size is still written whole.
///
/// On a disk with little room the log is rotated sooner, at half of what it may hold there,
/// so that the newest half stays (Prepare). On a disk short of room it gives up only its
/// oldest lines, the older copy's, by rotating, and only when that makes the line fit: it
/// never removes or empties the file, never removes the copy, and never gives up lines to
/// write nothing; a line that finds no room is left out.
class FileRotation {
public:
    /// What a file grows to by default before it is rotated.
    static constexpr std::uintmax_t kDefaultBytes = 8u * 1024 * 1024;

    /// What a log may still add on its disk (DiskRoom::LogBalance): less than 0 when the disk
    /// is short of room by that much.
    using Balance = std::function<std::intmax_t()>;
    /// Which file a name leads to, or a descriptor holds: its device and inode; {0, 0} for
    /// none.
    using Identity = std::pair<std::uintmax_t, std::uintmax_t>;

    /// The name of `name`'s older copy.
    static std::string OlderName(const std::string& name);
    /// Whether a file of `size` bytes is rotated before `adding` more are appended.
    static bool Due(std::uintmax_t size, std::size_t adding, std::uintmax_t limit);

    // Each file below is `name` in the folder open at `folder` (AT_FDCWD for the working
    // directory), a name without a folder of its own, and its older copy lies beside it:
    // made, renamed and weighed through the folder's descriptor, so that another program
    // swapping the folder's name for a link meanwhile leads nothing elsewhere.

    /// Makes `name` its older copy; false when it could not.
    static bool Rotate(int folder, const std::string& name);
    /// Rotates `name` when it is, or leads to, a regular file that is Due; true when it did.
    static bool RotateWhenDue(int folder, const std::string& name, std::size_t adding, std::uintmax_t limit);
    /// Readies the log file `name` for `adding` more bytes, on a disk where the log may add
    /// `balance()` more; `earlier` is what the log's files of earlier days hold, which go
    /// before the file's own lines. When the bytes fit, rotated when Due at `limit`, or at
    /// half of what the log may hold (its files, the copy and the room) when that is less;
    /// when they do not, rotated only when the file holds lines and the room its older copy
    /// frees makes them fit. Whether the bytes fit now; `rotated` tells whether the file
    /// became its older copy (a writer holding it open opens it anew: a new empty file of
    /// that name is there). A link, a pipe or a device in place of the file is left as it
    /// is, and takes the bytes: its writer does not open it (LogFile).
    static bool Prepare(int folder, const std::string& name, std::size_t adding, std::uintmax_t limit,
                        const Balance& balance, bool& rotated, std::uintmax_t earlier = 0);
    /// What removing the regular file `name` frees on its disk, at least: nothing for a file
    /// that another name also leads to.
    static std::uintmax_t Frees(int folder, const std::string& name);
    /// Which file `name` is now: a link there is the link, not the file it leads to.
    static Identity IdentityOf(int folder, const std::string& name);
    /// The file `descriptor` holds open.
    static Identity IdentityOf(int descriptor);
};
