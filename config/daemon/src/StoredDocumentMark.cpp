#include "StoredDocumentMark.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AtomicFileWriter.h"
#include "ConfigConstants.h"
#include "FileReader.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("Corvane.StoredDocumentMark");

const std::string kResetPrefix = "reset ";
// A mark is one short line; anything larger is no mark of ours.
constexpr size_t kMaxMarkBytes = 4096;
// The room held for a reset's mark, beside it on the same storage: one block, which a mark
// never outgrows.
const std::string kRoomPath = CURRENT_CONFIG_PATH + ".room";
constexpr off_t kRoomBytes = 4096;

bool logged(const char* what, const std::string& path) {
    const int error = errno;
    logger.zqError("Unable to %s %s: %s", what, path.c_str(), std::strerror(error));
    errno = error;
    return false;
}

// Writes `text` over the start of the regular file at `path`, which keeps the blocks it
// holds: nothing new is allocated on the storage. Synced.
bool writeInPlace(const std::string& path, const std::string& text) {
    const int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    const bool written = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                         pwrite(fd, text.data(), text.size(), 0) ==
                             static_cast<ssize_t>(text.size()) &&
                         ftruncate(fd, static_cast<off_t>(text.size())) == 0 && fsync(fd) == 0;
    const int error = errno;
    close(fd);
    if (!written) errno = error;
    return written;
}

// Writes the mark over an earlier one in place, which needs no new room on the storage:
// should that be cut short, what is left is a mark still, whose start applies the stored
// document. Without an earlier mark, as a new file.
bool writeMark(const std::string& text) {
    return writeInPlace(CURRENT_CONFIG_BEHIND_PATH, text) ||
           AtomicFileWriter::write(CURRENT_CONFIG_BEHIND_PATH, text) ||
           logged("write", CURRENT_CONFIG_BEHIND_PATH);
}

// Whether `path` is a regular file holding at least kRoomBytes of storage.
bool holdsRoom(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_blocks * 512 >= kRoomBytes;
}

}  // namespace

bool StoredDocumentMark::set() {
    return writeMark(CURRENT_CONFIG_PATH + " may lack what the device's files hold\n");
}

bool StoredDocumentMark::setReset(const std::string& kind) {
    const std::string text = kResetPrefix + kind + "\n";
    // The held room becomes the mark whole, with one rename.
    if (writeInPlace(kRoomPath, text)) {
        if (rename(kRoomPath.c_str(), CURRENT_CONFIG_BEHIND_PATH.c_str()) == 0) {
            AtomicFileWriter::syncFolder(JSON_CONFIG_DIR);
            return true;
        }
        logged("rename", kRoomPath);
    }
    return writeMark(text);
}

void StoredDocumentMark::clear() {
    // The mark's storage is held for the next reset's.
    if (!holdsRoom(kRoomPath) &&
        rename(CURRENT_CONFIG_BEHIND_PATH.c_str(), kRoomPath.c_str()) == 0)
        return;
    if (unlink(CURRENT_CONFIG_BEHIND_PATH.c_str()) != 0 && errno != ENOENT)
        logged("remove", CURRENT_CONFIG_BEHIND_PATH);
}

void StoredDocumentMark::holdRoom() {
    if (holdsRoom(kRoomPath)) return;
    if (!AtomicFileWriter::writeOwnName(kRoomPath,
                                        std::string(static_cast<size_t>(kRoomBytes), '\n')))
        logged("hold room for a reset's mark in", kRoomPath);
}

bool StoredDocumentMark::present() {
    return access(CURRENT_CONFIG_BEHIND_PATH.c_str(), F_OK) == 0;
}

std::string StoredDocumentMark::pendingReset() {
    std::string text;
    if (!FileReader::read(CURRENT_CONFIG_BEHIND_PATH, text, kMaxMarkBytes)) return "";
    for (const char* kind : {"default", "factory"})
        if (text == kResetPrefix + kind + "\n") return kind;
    return "";
}
