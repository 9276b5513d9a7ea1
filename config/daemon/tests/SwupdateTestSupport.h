#pragma once

// Debian's SWUpdate daemon for sandbox tests: signing keys, small signed images that
// install a payload into a file, and the daemon itself trusting the test signer. SWUpdate
// and its client library put their sockets in the folder TMPDIR names; a test sets it
// before it starts anything that talks to SWUpdate.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace swupdatetest {

/// Waits until `condition` holds, checking it every 20 ms; false after `timeout`.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

/// Whether `text` is one of the daemon's broadcasts of SWUpdate's status:
/// "Status: <state>, message: <description>".
bool isStatusReport(const std::string& text);

/// Runs `script` with /bin/sh; whether it ended with status 0.
bool runScript(const std::string& script);

/// Connections of this network namespace to the Unix socket `path`, the listening one
/// included: a client has connected once the count grows.
size_t socketsAt(const std::string& path);

/// Connections to the Unix socket `path` that its listener has taken (accepted): a client's
/// connection is served once the count grows. One still waiting in the listener's queue is
/// not counted.
size_t acceptedAt(const std::string& path);

/// A Unix socket listening in SWUpdate's place that serves nothing, as a stopped SWUpdate or
/// any other process listening there would. The socket is closed and removed when the
/// object goes.
class StandInListener {
public:
    enum class Behaviour {
        NeverAccepts,  ///< connections wait in its queue: nothing is read or answered
        QueueFull,     ///< the same with its queue full already: a connect finds no room
        DropsAtOnce,   ///< takes every connection and closes it at once
    };

    StandInListener(std::string path, Behaviour behaviour);
    ~StandInListener();
    StandInListener(const StandInListener&) = delete;
    StandInListener& operator=(const StandInListener&) = delete;

    /// Whether it listens.
    bool listening() const { return _socket >= 0; }
    /// How many connections it took and dropped so far (DropsAtOnce).
    size_t dropped() const { return _dropped; }

private:
    std::string _path;
    int _socket = -1;
    std::vector<int> _waiting;  ///< the connections that fill its queue
    std::atomic<bool> _stop{false};
    std::atomic<size_t> _dropped{0};
    std::thread _dropper;
};

/// A program started in a process group of its own, its standard output and error
/// appended to a file; the group is killed by its id when the object goes.
class ProcessGroup {
public:
    ProcessGroup(const std::vector<std::string>& argv, const std::string& logFile);
    ~ProcessGroup();
    ProcessGroup(const ProcessGroup&) = delete;
    ProcessGroup& operator=(const ProcessGroup&) = delete;

    /// Whether it was started.
    bool started() const { return _pid > 0; }
    /// Its process id, or -1.
    pid_t pid() const { return _pid; }
    /// Waits until it ends by itself: its exit status, or -1.
    int wait();
    /// Kills the whole group and reaps the program.
    void kill();

private:
    pid_t _pid = -1;
};

/// The signers of the images.
enum class Signer {
    Trusted,   ///< the key whose certificate SWUpdate is given
    Stranger,  ///< a key SWUpdate does not know
};

/// Two signing keys with their certificates, made in a folder.
class ImageSigner {
public:
    /// Makes the keys in `folder`; ready() tells whether that worked.
    explicit ImageSigner(std::string folder);

    bool ready() const { return _ready; }
    /// The trusted signer's certificate, for SWUpdate.
    std::string certificate() const;

    /// A CMS-signed image `folder`/`name` (cpio, "crc" format) whose one file installs
    /// `payload` into `target`; a preinstall shell script `script` runs first when given.
    std::string makeImage(const std::string& folder, const std::string& name,
                          const std::string& payload, const std::string& target,
                          const std::string& script = "", Signer signer = Signer::Trusted) const;

private:
    std::string _folder;
    bool _ready = false;
};

/// Debian's SWUpdate daemon for the board "board" revision "1.0", trusting one certificate.
class SwupdateDaemon {
public:
    SwupdateDaemon(std::string certificate, std::string logFile);

    /// Starts it and waits until it answers status requests.
    bool start();
    /// Kills it; nothing happens when it is not running.
    void kill();
    /// Whether it was started and not killed.
    bool running() const { return _process != nullptr; }
    /// What it logged so far.
    std::string log() const;
    /// Its process id, or -1 when it is not running.
    pid_t pid() const { return _process ? _process->pid() : -1; }

private:
    std::string _certificate;
    std::string _logFile;
    std::unique_ptr<ProcessGroup> _process;
};

/// SWUpdate's thread that takes the connections to its progress socket, held still while
/// this lives (stopped with ptrace; the process's other threads run on), as a loaded machine
/// may leave it unscheduled: connections to the progress socket wait in its queue, and
/// nothing SWUpdate reports there reaches them.
class HeldProgressThread {
public:
    /// Finds, within 10 s, the thread of `swupdate` waiting for a connection to the progress
    /// socket `path`, and stops it.
    HeldProgressThread(pid_t swupdate, const std::string& path);
    /// Lets it run again.
    ~HeldProgressThread();
    HeldProgressThread(const HeldProgressThread&) = delete;
    HeldProgressThread& operator=(const HeldProgressThread&) = delete;

    /// Whether the thread is held.
    bool holding() const { return _thread > 0; }

private:
    pid_t _thread = -1;
};

/// A process speaking SWUpdate's protocol on the sockets of `folder` (see FakeSwupdate.cpp):
/// a stand-in for SWUpdate run as root, or a process posing as SWUpdate as a local user
/// other than root could run one. Whatever lies at SWUpdate's names is removed first
/// (SWUpdate is absent). Killed, and its names removed, when the object goes.
class FakeSwupdate {
public:
    enum class RunsAs {
        Root,                   ///< as SWUpdate does
        OtherUser,              ///< user 65534, the names its own
        OtherUserOnRootsNames,  ///< the names bound by root, the listener user 65534's
    };

    /// `program` is the built fake; `options` are given to it ("--history", "--fail");
    /// `logFile` receives its output.
    FakeSwupdate(const std::string& program, std::string folder, RunsAs user,
                 std::string logFile, const std::vector<std::string>& options = {});
    ~FakeSwupdate();
    FakeSwupdate(const FakeSwupdate&) = delete;
    FakeSwupdate& operator=(const FakeSwupdate&) = delete;

    /// Waits (10 s at most) until both of its sockets listen.
    bool listening() const;
    /// How many images it took so far.
    size_t imagesReceived() const;
    /// What it wrote so far.
    std::string log() const;

private:
    std::string _folder;
    std::string _logFile;
    std::unique_ptr<ProcessGroup> _process;
};

}  // namespace swupdatetest
