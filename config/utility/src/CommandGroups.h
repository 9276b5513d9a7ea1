#pragma once

// The process groups of the commands this process runs now, kept where its exit path (a
// signal handler included) can end them, so that no command outlives the process. Each
// command runs as the leader of a group of its own; what it starts stays in that group
// unless it leaves it (a daemon does, with setsid).

#include <sys/types.h>

class CommandGroups {
public:
    CommandGroups() = delete;

    /// How many commands may run at once in the whole process.
    static constexpr int CAPACITY = 16;

    /// The place of one command's group, from before the command starts until it ended.
    /// While the place is taken and its group not yet recorded, endAll() waits a moment
    /// for it: start the command and record its group with every signal of the calling
    /// thread blocked, so that no handler of this thread waits for itself.
    class Entry {
    public:
        /// Takes a free place: taken() is false when all CAPACITY are in use.
        Entry();
        /// Frees the place, when release() did not.
        ~Entry() { release(); }
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

        bool taken() const { return _slot >= 0; }
        /// The command started as the leader of the group `group`. When the process is
        /// ending already, the group is ended at once.
        void record(pid_t group);
        /// From now on the group is not ended at exit. Call it before the leader is
        /// reaped: until then its id cannot name another group.
        void release();

    private:
        int _slot = -1;
    };

    /// Ends (SIGKILL) the group of every command running now, and of every command whose
    /// group is recorded later. Async-signal-safe: meant for the process's exit paths and
    /// its signal handlers.
    static void endAll();
};
