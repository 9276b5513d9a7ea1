#pragma once

// One peer's connections to galvesk, each sending a group's lines in turn, a few
// connections at a time, all on the caller's thread.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hostile {

using Clock = std::chrono::steady_clock;

/// What each connection of a group sends.
struct Group {
    size_t connections;
    /// Lines a connection sends: the `line`th of connection `connection` is what Line gives;
    /// an empty text is not sent.
    size_t lines;
    using LineFunction = std::function<std::string(size_t connection, size_t line)>;
    LineFunction Line;
    /// Connections filling at once: the others start as these are done.
    size_t atOnce = 8;
    /// Each line is answered by one reply; else the last line is never finished.
    bool answered = true;
    /// The connection reads (and drops) what galvesk sends it; else it never reads a byte.
    bool reads = true;
};

class Neighbours {
public:
    struct Counts {
        size_t connected = 0;
        size_t filled = 0;   ///< every line sent (and answered, when lines are and it reads), none refused
        size_t refused = 0;  ///< a line refused (a reply with an error) on a connection left open
        size_t closed = 0;   ///< galvesk closed the connection
        /// Open connections holding a line galvesk took: answered without an error, or,
        /// where no answer is awaited or read, sent whole.
        size_t holding = 0;
        uint64_t lines = 0;  ///< lines sent
        bool capReached = false;
        bool outOfTime = false;
        /// What was still missing once the filling settled: lines not answered, bytes galvesk
        /// did not read.
        uint64_t unanswered = 0;
        uint64_t unread = 0;
    };

    /// Connects `group.connections` connections (fewer when galvesk takes no more).
    explicit Neighbours(const Group& group);
    ~Neighbours();
    Neighbours(const Neighbours&) = delete;
    Neighbours& operator=(const Neighbours&) = delete;

    /// Fills the connections, `group.atOnce` at a time, until all are, `stop` is set or
    /// `fillTime` passed; then waits (within kSettleTime) until the lines sent were answered
    /// and read, leaving out the connection from `clientPort`.
    void Fill(const std::atomic<bool>& stop, std::chrono::seconds fillTime, uint16_t clientPort);
    /// Reads and drops what galvesk sends the connections that read, until `done` gives true
    /// or `end` came.
    void PumpUntil(const std::function<bool()>& done, Clock::time_point end);
    /// Connections that read and were not closed.
    size_t OpenReaders() const;
    /// Of those, the ones that received a command (a line from galvesk that is no reply) of
    /// at least `bytes`.
    size_t ReceivedCommand(size_t bytes) const;
    /// The counts as they stand now.
    Counts Result() const;

private:
    /// How long the lines sent may take to be answered, and galvesk to read them.
    static constexpr std::chrono::seconds kSettleTime{30};

    struct Peer {
        int fd = -1;
        uint16_t port = 0;
        bool started = false;
        bool allSent = false;
        bool stopped = false;  ///< sends nothing more: all sent, refused, closed or out of time
        bool refused = false;
        bool closed = false;   ///< seen closed from this side
        size_t next = 0;       ///< the next line to ask the group for
        size_t sent = 0;       ///< whole lines written
        uint64_t replies = 0;
        std::string out;       ///< the line being written
        size_t written = 0;
        std::string in;        ///< the start of the line being read
        size_t inBytes = 0;    ///< the length of the line being read so far
        size_t longestCommand = 0;
    };

    void Start(size_t index);
    size_t Filling() const;
    bool Done(const Peer& peer) const;
    uint64_t Unanswered() const;
    void Write(size_t index);
    void Read(size_t index);
    void Take(Peer& peer, const char* bytes, size_t size);
    void EndLine(Peer& peer);
    void Close(size_t index);
    void Pump(std::chrono::milliseconds wait);

    const Group _group;
    const int _epoll;
    std::vector<Peer> _peers;
    Counts _fill;  ///< what the filling left: connected, cap, time, unanswered and unread
};

}  // namespace hostile
