#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// Files opened only when they are regular files: never through a link at their name, and
/// never waiting. A FIFO opened there would hold the caller until another process opened
/// its other end, a device would take or give bytes without end, and a link would lead the
/// bytes to whatever file it names. The logs open their files so, and so do the peers' file
/// paths: the name is looked at and opened in one, so nothing swapped in between is taken.
namespace RegularFile {

/// Removes `name` in the folder open at `folder` when it is a regular file: a link, a FIFO
/// or a folder there stays. False, with errno, when nothing was removed.
bool Remove(int folder, const std::string& name);
/// Opens `path` with `flags` (as open(2): O_RDONLY, or O_WRONLY | O_APPEND | O_CREAT ...)
/// and `mode` for a file it makes, when it is a regular file or nothing: the descriptor
/// (close-on-exec), or -1 with errno set. A link, a FIFO or a device there is not opened.
int Open(const std::string& path, int flags, mode_t mode = 0666);
/// Open for `name` in the folder open at `folder` (AT_FDCWD for the working directory):
/// a path's last part, where the folder was opened beneath its root (FileRoot).
int OpenAt(int folder, const std::string& name, int flags, mode_t mode = 0666);
/// Appends to `out` up to `count` bytes of `descriptor` from where it stands, fewer only at
/// its end. It reads in steps, so memory follows what the file really holds, not the count
/// asked for. False on a read error, with errno set; what was read before it stays.
bool Read(int descriptor, std::size_t count, std::vector<uint8_t>& out);

}  // namespace RegularFile
