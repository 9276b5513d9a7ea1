/*
 * Wraps the POSIX directory calls in functions that return 0 on success and -1 otherwise. A
 * step-by-step listing goes through a ZqDir: zqDirOpen fills its stream, zqDirRead takes one entry
 * per call and zqDirClose ends it. Copying, cleaning and listing by path open and close a stream
 * of their own. Copying relies on zqFileStat and zqFileCopy, and recursive removal is left to the
 * rm program in a child process.
 */
#include "ZqDir.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ZqFile.h"

extern char** environ;

namespace {

constexpr size_t kDirGetMax = 255;
constexpr size_t kMakePathMax = 1023;

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

bool isDotOrDotDot(const char* name) {
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

// "dir/name" into `out`; false (and nothing usable) when it would not fit, so a long name
// is never cut into the name of another file.
bool joinPath(char* out, size_t size, const char* dir, const char* name) {
    const int length = snprintf(out, size, "%s/%s", dir, name);
    if (length < 0 || static_cast<size_t>(length) >= size) {
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}

// Makes sure the directory exists, creating it (0755) when it cannot be opened.
bool ensureDirectory(const char* path) {
    if (DIR* existing = opendir(path)) {
        closedir(existing);
        return true;
    }
    return mkdir(path, 0755) == 0;
}

uint16_t typeCodeOf(unsigned char type, bool* known) {
    *known = true;
    switch (type) {
        case DT_UNKNOWN: return ZQ_DIR_TYPE_UNKNOWN;
        case DT_BLK: return ZQ_DIR_TYPE_BLOCK;
        case DT_CHR: return ZQ_DIR_TYPE_CHARACTER;
        case DT_DIR: return ZQ_DIR_TYPE_DIRECTORY;
        case DT_FIFO: return ZQ_DIR_TYPE_FIFO;
        case DT_LNK: return ZQ_DIR_TYPE_SYMLINK;
        case DT_REG: return ZQ_DIR_TYPE_REGULAR;
        case DT_SOCK: return ZQ_DIR_TYPE_SOCKET;
        // Leaves the decision to the caller: zqDirRead keeps the old type of the entry when known
        // is false.
        default: *known = false; return ZQ_DIR_TYPE_UNKNOWN;
    }
}

// Runs a program with an argument vector (no shell, so the path stays one argument whatever
// it holds) and waits for it. -1 when it could not be started.
int runProgram(const char* const argv[]) {
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, const_cast<char* const*>(argv),
                     environ) != 0)
        return -1;
    int status = 0;
    // A signal can interrupt the wait while the child still runs, so EINTR means wait again;
    // another error gives up.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return 0;
}

// Copies the regular files of an open directory; -1 at the first failure.
int copyEntries(DIR* from, const char* source, const char* destination) {
    while (struct dirent* entry = readdir(from)) {
        char sourcePath[PATH_MAX];
        char destinationPath[PATH_MAX];
        if (!joinPath(sourcePath, sizeof sourcePath, source, entry->d_name) ||
            !joinPath(destinationPath, sizeof destinationPath, destination, entry->d_name))
            return -1;
        ZqFileInfo info;
        if (zqFileStat(sourcePath, &info) != 0) return -1;
        // Passes over subdirectories, and with them "." and "..". zqFileStat follows symbolic
        // links, so a link to a regular file is copied as a file with the target's content.
        if ((info.attributes & ZQ_FILE_KIND_MASK) != ZQ_FILE_KIND_REGULAR) continue;
        if (zqFileCopy(sourcePath, destinationPath) != 0) return -1;
    }
    return 0;
}

}  // namespace

int zqDirGet(char* buffer) {
    if (!buffer) return -1;
    return getcwd(buffer, kDirGetMax) ? 0 : -1;
}

int zqDirChange(const char* path) {
    if (!path) return -1;
    return chdir(path) == 0 ? 0 : -1;
}

// Creates the missing directories along the path one level at a time. For "a/b" it ends the copy
// after "a/" and makes that, restores the character, then makes "a/b" after the loop. It stops at
// the first level that fails; levels made before it stay.
int zqDirMake(const char* path) {
    if (!path) return -1;
    char copy[kMakePathMax + 1];
    if (strlen(path) > kMakePathMax) {
        errno = ENAMETOOLONG;
        return -1;
    }
    strcpy(copy, path);
    const size_t length = strlen(copy);
    size_t i = 0;
    while (i < length) {
        if (!isSeparator(copy[i])) {
            ++i;
            continue;
        }
        while (i < length && isSeparator(copy[i])) ++i;
        // The prefix up to and including this run of separators.
        const char kept = copy[i];
        copy[i] = '\0';
        const bool made = ensureDirectory(copy);
        copy[i] = kept;
        if (!made) return -1;
    }
    // A path that ends in a separator was already made in full by the last turn of the loop.
    if (length > 0 && isSeparator(copy[length - 1])) return 0;
    return ensureDirectory(copy) ? 0 : -1;
}

int zqDirOpen(const char* path, ZqDir* dir) {
    if (!path || !dir) return -1;
    dir->stream = opendir(path);
    return dir->stream ? 0 : -1;
}

int zqDirRead(ZqDir* dir, ZqDirEntry* entry) {
    if (!dir || !dir->stream || !entry) return -1;
    // readdir gives null at the end and on an error alike, so -1 covers both.
    struct dirent* next = readdir(dir->stream);
    if (!next) return -1;
    snprintf(entry->name, sizeof entry->name, "%s", next->d_name);
    bool known = false;
    const uint16_t code = typeCodeOf(next->d_type, &known);
    if (known) entry->type = code;
    return 0;
}

int zqDirClose(ZqDir* dir) {
    if (!dir || !dir->stream) return -1;
    const int rc = closedir(dir->stream);
    // A second zqDirClose then returns -1 instead of closing the stream twice.
    dir->stream = nullptr;
    return rc == 0 ? 0 : -1;
}

int zqDirRemove(const char* path) {
    if (!path) return -1;
    return rmdir(path) == 0 ? 0 : -1;
}

int zqDirRemoveRecursively(const char* path) {
    if (!path) return -1;
    // The "--" ends the options, so a path that starts with '-' is still taken as a path.
    const char* const argv[] = {"rm", "-rf", "--", path, nullptr};
    return runProgram(argv);
}

int zqDirDelete(const char* path) {
    return zqDirRemoveRecursively(path);
}

int zqDirCopy(const char* source, const char* destination) {
    if (!source || !destination) return -1;
    DIR* from = opendir(source);
    if (!from) return -1;
    // The destination directory is not created here, so it must exist before the call if there is
    // a file to copy.
    const int result = copyEntries(from, source, destination);
    closedir(from);
    return result;
}

int zqDirClean(const char* path) {
    if (!path) return -1;
    DIR* dir = opendir(path);
    if (!dir) return -1;
    while (struct dirent* entry = readdir(dir)) {
        if (isDotOrDotDot(entry->d_name)) continue;
        char full[PATH_MAX];
        // remove deletes files and empty directories; a subdirectory with content stays, and the
        // failure does not change the result.
        if (joinPath(full, sizeof full, path, entry->d_name)) remove(full);
    }
    closedir(dir);
    return 0;
}

int zqDirList(int descriptor, const char* path) {
    if (!path) return -1;
    DIR* dir = opendir(path);
    if (!dir) return -1;
    while (struct dirent* entry = readdir(dir)) zqFdPrintf(descriptor, "%s\n", entry->d_name);
    return closedir(dir) == 0 ? 0 : -1;
}
