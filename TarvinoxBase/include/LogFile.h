#pragma once

#include <cstddef>
#include <string>

#include "FileRotation.h"

/// One log file open for appending. It is opened only as a regular file (RegularFile): a
/// link, a FIFO or a device at its name is never opened, so a log neither writes through a
/// link nor waits. What it appends reaches the file whole or not at all.
class LogFile {
public:
    LogFile() = default;
    ~LogFile() { Close(); }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    /// Opens `name` in the folder open at `folder` (RegularFile::OpenAt) for appending, made
    /// when missing (0666 less the umask); with `anew` a file there is emptied first. False
    /// when it is no regular file or cannot be opened: Error() says why. A file open before
    /// is closed.
    bool Open(int folder, const std::string& name, bool anew = false);
    bool IsOpen() const { return _descriptor >= 0; }
    void Close();
    /// Appends `size` bytes at `bytes`: false when the file system did not take them all,
    /// and then none of them stays (Error() says why).
    bool Append(const char* bytes, std::size_t size);
    bool Append(const std::string& bytes) { return Append(bytes.data(), bytes.size()); }
    /// The file it holds open; {0, 0} when none.
    FileRotation::Identity Identity() const { return FileRotation::IdentityOf(_descriptor); }
    /// The system error of the last open or append that failed.
    int Error() const { return _error; }

private:
    int _descriptor = -1;
    int _error = 0;
};
