/*
 * Keeps a yes/no state on disk as an empty file: set() leaves an existing regular file alone or
 * writes one, and clear() removes whatever lies there, then syncs the parent folder.
 */
#include "EmptyMark.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <utility>

#include "AtomicFileWriter.h"
#include "PathRemover.h"

EmptyMark::EmptyMark(std::string path) : _path(std::move(path)) {}

bool EmptyMark::set() const {
    return made() || AtomicFileWriter::writeOwnName(_path, "");
}

bool EmptyMark::present() const {
    struct stat st;
    // Only ENOENT proves absence; after another lstat error the mark counts as present.
    return lstat(_path.c_str(), &st) == 0 || errno != ENOENT;
}

bool EmptyMark::made() const {
    struct stat st;
    return lstat(_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void EmptyMark::clear() const {
    if (present() && PathRemover::remove(_path))
        AtomicFileWriter::syncFolder(std::filesystem::path(_path).parent_path());
}
