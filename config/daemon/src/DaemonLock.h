#pragma once

// One corvane at a time. A daemon holds an exclusive lock on LOCK_PATH for the life of its
// process; a second one waits for it before it reads or writes any file, so that its
// start-up pass never runs beside a change the first is still applying (after a bus
// restart, say, the first may still be finishing a command while the second owns the new
// bus's name). The kernel lets the lock go with the process, however it ends.
//
// The lock lies in /var/run: a small memory file system the device empties at every start,
// so no stale lock outlives a power cut, and where no full or read-only data partition can
// keep the daemon from taking it. Only root may write there.

class DaemonLock {
public:
    static constexpr const char* LOCK_PATH = "/var/run/corvane.lock";

    DaemonLock() = default;
    /// Lets the lock go (the process's end does so too).
    ~DaemonLock();
    DaemonLock(const DaemonLock&) = delete;
    DaemonLock& operator=(const DaemonLock&) = delete;

    /// Takes the lock, waiting (logged) while another daemon holds it. The caller must be
    /// root. False, with the reason logged, when the lock file cannot be opened as a
    /// regular file of root's: a link, a FIFO or another user's file in its place.
    bool acquire();

private:
    int m_fd = -1;
};
