/*
 * Keeps a small text mark that can be set without taking new storage, by holding a spare one-block
 * file ready for it. holdRoom() creates the spare, set() may turn it into the mark by a rename,
 * and clear() can turn the mark back into the spare. The state lies in the two paths, which must
 * be on one file system for rename to work.
 */
#include "HeldRoomMark.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "AtomicFileWriter.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("GlobalUtility");

// The room held: one block, which a mark never outgrows.
constexpr off_t kRoomBytes = 4096;

bool logged(const char* what, const std::string& path) {
    // Logging may change errno, which strerror needs here and the caller may read afterwards.
    const int error = errno;
    logger.zqError("GlobalUtility: unable to %s %s: %s", what, path.c_str(),
                   std::strerror(error));
    errno = error;
    return false;
}

// Writes `text` over the start of the regular file at `path`, which keeps the blocks it
// holds: nothing new is taken from the storage. Synced.
bool writeInPlace(const std::string& path, const std::string& text) {
    const int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // The length is cut only after the text is written, so the first block is never given up in
    // between. fsync comes last to cover both steps.
    const bool written = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                         pwrite(fd, text.data(), text.size(), 0) ==
                             static_cast<ssize_t>(text.size()) &&
                         ftruncate(fd, static_cast<off_t>(text.size())) == 0 && fsync(fd) == 0;
    const int error = errno;
    close(fd);
    if (!written) errno = error;
    return written;
}

}  // namespace

HeldRoomMark::HeldRoomMark(std::string path, std::string room)
    : _path(std::move(path)), _room(std::move(room)) {}

bool HeldRoomMark::set(const std::string& text, Room room) const {
    if (rewrite(text)) return true;
    // The spare is filled before the rename, so the mark appears at its path with its text
    // complete. Without Room::Take the spare is left alone and a new file is written instead.
    if (room == Room::Take && writeInPlace(_room, text)) {
        if (rename(_room.c_str(), _path.c_str()) == 0) {
            AtomicFileWriter::syncFolder(std::filesystem::path(_path).parent_path());
            return true;
        }
        logged("rename", _room);
    }
    return AtomicFileWriter::writeOwnName(_path, text) || logged("write", _path);
}

bool HeldRoomMark::rewrite(const std::string& text) const {
    // Cut short, what an in-place write leaves is a mark still.
    return writeInPlace(_path, text);
}

void HeldRoomMark::clear() const {
    // A mark no longer needed becomes the spare if none is held; otherwise it is deleted. A mark
    // already gone is no error.
    if (!roomHeld() && rename(_path.c_str(), _room.c_str()) == 0) return;
    if (unlink(_path.c_str()) != 0 && errno != ENOENT) logged("remove", _path);
}

bool HeldRoomMark::holdRoom() const {
    const std::string block(static_cast<size_t>(kRoomBytes), '\n');
    return roomHeld() || AtomicFileWriter::writeOwnName(_room, block) ||
           logged("hold room for a mark in", _room);
}

bool HeldRoomMark::present() const {
    struct stat st;
    return lstat(_path.c_str(), &st) == 0 || errno != ENOENT;
}

bool HeldRoomMark::roomHeld() const {
    struct stat st;
    // st_blocks counts units of 512 bytes, so 8 are needed for 4096. Allocated blocks are tested
    // rather than the length, because a sparse file has length without storage.
    return lstat(_room.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_blocks * 512 >= kRoomBytes;
}
