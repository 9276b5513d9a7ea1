#pragma once

// Writes a whole file so that readers and a power cut see either the old content or the
// new one, never a part: the content goes to a temp file in the target's folder, which is
// flushed, synced to disk and renamed over the target.

#include <set>
#include <string>

/// Who may read the file written. Whatever the process's umask, no file written is group- or
/// world-writable.
enum class FileAccess {
    Keep,    ///< a new file gets mode 0644 (less what the umask takes away); an existing
             ///< one keeps its mode, less any write permission of group and others and any
             ///< set-id or sticky bit
    Secret,  ///< mode 0600 (private keys, key files, passwords)
};

/// Whose temp files a sweep removes.
enum class TempOwners {
    OtherProcesses,  ///< other processes' only: a writer of this process may be at work there
    Any,             ///< this process's too: for a caller that knows none of its writers is at
                     ///< work in the folder (at start-up, say), as a process that had the same
                     ///< number before it (an earlier boot) may have left some
};

class AtomicFileWriter {
public:
    AtomicFileWriter() = delete;

    /// Replaces the file at `path` with `content`; an existing file keeps its owner and
    /// group. A symbolic link at `path` is never written through: the new file takes the
    /// link's place, and whatever the link named stays as it was (links among the folders
    /// above are followed). Returns true when the file holds `content`; false when it could
    /// not be written, with errno telling why and the file as it was. A path naming a
    /// folder or a special file is refused (EISDIR, EINVAL).
    static bool write(const std::string& path, const std::string& content,
                      FileAccess access = FileAccess::Keep);
    /// As write() with FileAccess::Secret, for a folder that other users may write (a USB
    /// stick's): the file is a new one of this process's user, whatever lay at `path`, and
    /// it takes the place only of a regular file of that same user. Another user's file, a
    /// link or anything else found there stays as it is, and the write is refused (EEXIST).
    static bool writeOwnSecret(const std::string& path, const std::string& content);
    /// As write(), for a name that is the caller's own (a record, a mark): a folder or a
    /// special file lying there makes way (removed, never through a link) instead of
    /// refusing the write.
    static bool writeOwnName(const std::string& path, const std::string& content,
                             FileAccess access = FileAccess::Keep);
    /// Removes from `folder` the temp files that writers left behind when they were killed
    /// between creating and renaming one: regular files named ".<name>.tmp.<process>.<count>"
    /// only, of other processes or of any (`owners`). Returns how many were removed; a
    /// folder that cannot be read removes none.
    static int removeStaleTemps(const std::string& folder,
                                TempOwners owners = TempOwners::OtherProcesses);
    /// The same for the temp files of the files named in `targets` only (names within
    /// `folder`): for a folder that holds other owners' files too.
    static int removeStaleTemps(const std::string& folder, const std::set<std::string>& targets,
                                TempOwners owners = TempOwners::OtherProcesses);
    /// Whether a write that failed with `error` (its errno) failed for want of room on its
    /// storage.
    static bool noRoom(int error);
    /// Syncs the names of `folder` (entries made, renamed or removed there, by this process
    /// or a program it ran) to disk: true when done; false, logged, when not.
    static bool syncFolder(const std::string& folder);
};
