/*
 * Gives tests a swupdate process to talk to, whether real, imitated or reduced to a bare Unix
 * socket, along with signed images to feed it and ways to observe it. Both process wrappers run
 * their program through ProcessGroup, which appends its output to a log file that the wrappers
 * read back. Socket state is taken from /proc/net/unix, so looking at it does not open a
 * connection that would disturb the listener. HeldProgressThread starts from the same table,
 * matching a listener's inode to the thread blocked in accept and stopping that thread. Objects
 * tie these resources to their lifetime: destroying one ends its process, socket or stop.
 */
#include "SwupdateTestSupport.h"

#include <cctype>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <utility>

#include <network_ipc.h>
#include <progress_ipc.h>

#include "CommandRunner.h"
#include "FileReader.h"

extern char** environ;

namespace swupdatetest {

namespace {

// The inode of the socket listening at `path`, or an empty text.
std::string listenerInode(const std::string& path) {
    std::ifstream table("/proc/net/unix");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string num, references, protocol, flags, type, state, inode, name;
        // A socket without a name has no eighth field, so the extraction fails and the row is
        // skipped. State 01 is an unconnected socket, which is how a listener appears; connections
        // it accepted carry the same name but state 03. The name is read up to white space, so the
        // path must contain none.
        if (fields >> num >> references >> protocol >> flags >> type >> state >> inode >> name &&
            name == path && state == "01")
            return inode;
    }
    return "";
}

std::string sha256(const std::string& path) {
    std::string output;
    // sha256sum prints 64 hex digits before the file name. Empty output yields an empty text, as
    // substr(0, 64) is valid on it.
    CommandRunner::run({"sha256sum", path}, output);
    return output.substr(0, 64);
}

}  // namespace

bool isStatusReport(const std::string& text) {
    const std::string prefix = "Status: ";
    size_t end = prefix.size();
    while (end < text.size() && isdigit(static_cast<unsigned char>(text[end]))) ++end;
    // The prefix test must come first: for a text shorter than the prefix, `end` lies past its end
    // and compare would throw. With "Status: 3, message: ok", `end` moves from 8 to 9 and the 11
    // characters from there must be ", message: ".
    return text.rfind(prefix, 0) == 0 && end > prefix.size() &&
           text.compare(end, 11, ", message: ") == 0;
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the clock, so it runs at least once, and one that came true
    // during the last sleep still counts.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

StandInListener::StandInListener(std::string path, Behaviour behaviour)
    : _path(std::move(path)) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // Refuses a path that would leave no room for the terminating zero. On this and the later
    // failures `_socket` keeps its initial value.
    if (_path.size() >= sizeof address.sun_path) return;
    _path.copy(address.sun_path, _path.size());
    // bind fails on a name that already exists, even if nobody listens there any more.
    unlink(_path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int backlog = behaviour == Behaviour::QueueFull ? 0 : 16;
    // Connecting needs write permission on the socket file, so the mode is widened before listen
    // lets the first client in.
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        chmod(_path.c_str(), 0666) != 0 || listen(fd, backlog) != 0) {
        if (fd >= 0) close(fd);
        return;
    }
    _socket = fd;
    if (behaviour == Behaviour::QueueFull) {
        // With a backlog of 0 Linux still queues one connection, so the first connect succeeds and
        // a later one fails at once because the sockets are non-blocking. That failure ends the
        // loop; 64 is only an upper bound. The clients stay open to keep the queue occupied.
        for (int i = 0; i < 64; ++i) {
            const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (client < 0) break;
            _waiting.push_back(client);
            if (connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
                break;
        }
    } else if (behaviour == Behaviour::DropsAtOnce) {
        _dropper = std::thread([this] {
            while (!_stop) {
                pollfd incoming = {_socket, POLLIN, 0};
                // The 50 ms limit lets the thread notice `_stop` when no client comes.
                if (poll(&incoming, 1, 50) <= 0) continue;
                const int connection = accept4(_socket, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection < 0) continue;
                close(connection);
                ++_dropped;
            }
        });
    }
}

StandInListener::~StandInListener() {
    // The thread uses `_socket`, so it is stopped and joined before the descriptor is closed.
    _stop = true;
    if (_dropper.joinable()) _dropper.join();
    for (const int client : _waiting) close(client);
    if (_socket >= 0) close(_socket);
    unlink(_path.c_str());
}

bool runScript(const std::string& script) {
    return CommandRunner::run({"/bin/sh", "-c", script}) == 0;
}

size_t socketsAt(const std::string& path) {
    std::ifstream table("/proc/net/unix");
    size_t count = 0;
    // Compares the end of each row and ignores the state, so the listener, accepted connections
    // and queued ones all count. The size check keeps the subtraction from wrapping around.
    for (std::string line; std::getline(table, line);)
        if (line.size() > path.size() && line.compare(line.size() - path.size(), path.size(),
                                                      path) == 0)
            ++count;
    return count;
}

size_t acceptedAt(const std::string& path) {
    // The table's columns: Num RefCount Protocol Flags Type St Inode Path. A connection the
    // listener took is connected (St 03) and has an inode; one in its queue has neither.
    std::ifstream table("/proc/net/unix");
    size_t count = 0;
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string num, references, protocol, flags, type, state, inode, name;
        if (fields >> num >> references >> protocol >> flags >> type >> state >> inode >> name &&
            name == path && state == "03")
            ++count;
    }
    return count;
}

ProcessGroup::ProcessGroup(const std::vector<std::string>& argv, const std::string& logFile) {
    std::vector<char*> args;
    // The pointers borrow from `argv`, which outlives the spawn call. `argv` must not be empty, as
    // args[0] names the program.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    // Runs after the open above, so stderr shares the log's descriptor and both streams append to
    // it.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Group 0 makes the child leader of a new group whose id equals its pid; kill() depends on
    // that.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    if (posix_spawnp(&_pid, args[0], &actions, &attributes, args.data(), environ) != 0) _pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
}

ProcessGroup::~ProcessGroup() {
    kill();
}

int ProcessGroup::wait() {
    int status = 0;
    if (_pid <= 0 || waitpid(_pid, &status, 0) != _pid) return -1;
    // Once reaped, the pid may be reused, so it is forgotten and a later kill() does nothing.
    _pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The negative pid signals the whole group, so children the program started die too. Only the
// leader is reaped here.
void ProcessGroup::kill() {
    if (_pid <= 0) return;
    ::kill(-_pid, SIGKILL);
    waitpid(_pid, nullptr, 0);
    _pid = -1;
}

ImageSigner::ImageSigner(std::string folder) : _folder(std::move(folder)) {
    // Makes two unrelated key pairs; `-nodes` leaves the keys unencrypted so that signing asks for
    // no passphrase. The && chain makes `_ready` true only if both succeed. The folder goes into
    // the shell text unquoted, so it must hold no spaces or shell characters.
    _ready = runScript("cd " + _folder +
                       " && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem"
                       " -out cert.pem -days 1 -subj /CN=corvane-test 2>/dev/null"
                       " && openssl req -x509 -newkey rsa:2048 -nodes -keyout other.pem"
                       " -out othercert.pem -days 1 -subj /CN=stranger 2>/dev/null");
}

std::string ImageSigner::certificate() const {
    return _folder + "/cert.pem";
}

std::string ImageSigner::makeImage(const std::string& folder, const std::string& name,
                                   const std::string& payload, const std::string& target,
                                   const std::string& script, Signer signer) const {
    const std::string dir = folder + "/" + name + ".d";
    std::filesystem::create_directories(dir);
    // The temporary stream closes at the end of the statement, so the payload is complete on disk
    // before sha256 reads it.
    std::ofstream(dir + "/payload.bin", std::ios::binary) << payload;
    std::string description = "software = {\n  version = \"1.0\";\n"
                              "  hardware-compatibility = [ \"1.0\" ];\n"
                              "  files: ( { filename = \"payload.bin\"; path = \"" +
                              target + "\"; sha256 = \"" + sha256(dir + "/payload.bin") +
                              "\"; } );\n";
    // SWUpdate expects sw-description first in the archive and its signature next; cpio keeps the
    // order of this list.
    std::string files = "sw-description sw-description.sig payload.bin";
    if (!script.empty()) {
        std::ofstream(dir + "/prepare.sh") << "#!/bin/sh\n" << script << "\n";
        std::filesystem::permissions(dir + "/prepare.sh", std::filesystem::perms(0755));
        description += "  scripts: ( { filename = \"prepare.sh\"; type = \"preinstall\"; "
                       "sha256 = \"" + sha256(dir + "/prepare.sh") + "\"; } );\n";
        files += " prepare.sh";
    }
    description += "}\n";
    std::ofstream(dir + "/sw-description") << description;
    const bool trusted = signer == Signer::Trusted;
    const std::string key = _folder + (trusted ? "/key.pem" : "/other.pem");
    const std::string cert = _folder + (trusted ? "/cert.pem" : "/othercert.pem");
    const std::string image = folder + "/" + name;
    // The shell changes into `dir` so the archive holds bare file names, which means `folder` and
    // the signer's folder must be absolute. `-binary` keeps openssl from converting line ends, so
    // the signature covers the exact bytes. printf puts one name on each line, as cpio reads them.
    if (!runScript("cd " + dir + " && openssl cms -sign -in sw-description"
                   " -out sw-description.sig -signer " + cert + " -inkey " + key +
                   " -outform DER -nosmimecap -binary && printf '%s\\n' " + files +
                   " | cpio -o -H crc --quiet > " + image))
        return "";
    return image;
}

SwupdateDaemon::SwupdateDaemon(std::string certificate, std::string logFile)
    : _certificate(std::move(certificate)), _logFile(std::move(logFile)) {}

bool SwupdateDaemon::start() {
    // The new process is spawned before the assignment destroys an earlier one, so call kill()
    // before starting again. The revision in "board:1.0" matches the hardware-compatibility that
    // makeImage writes.
    _process = std::make_unique<ProcessGroup>(
        std::vector<std::string>{"swupdate", "-k", _certificate, "-H", "board:1.0", "-l", "5"},
        _logFile);
    if (!_process->started()) return false;
    // SWUpdate listens on its progress socket from a thread of its own, which may come
    // after it answers status requests: a client connecting in between is turned away.
    return waitFor(
        [] {
            ipc_message message;
            return ipc_get_status(&message) == 0 && !listenerInode(get_prog_socket()).empty();
        },
        std::chrono::seconds(10));
}

void SwupdateDaemon::kill() {
    _process.reset();
}

std::string SwupdateDaemon::log() const {
    std::string content;
    FileReader::read(_logFile, content);
    return content;
}

}  // namespace swupdatetest

namespace swupdatetest {

namespace {

// The thread of `pid` waiting in accept() on the socket of inode `inode`, or -1.
pid_t acceptingThread(pid_t pid, const std::string& inode) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream syscall(task.path() / "syscall");
        long number = -1;
        std::string first;
        // The file holds the call number and then its arguments in hex. A thread that is not
        // blocked shows "running", which fails to parse as a number. A first argument of 0x5 leads
        // to the link fd/5, which reads "socket:[inode]" for a socket.
        if (!(syscall >> number >> first) || (number != SYS_accept && number != SYS_accept4))
            continue;
        const long fd = std::strtol(first.c_str(), nullptr, 16);
        std::error_code linkError;
        const std::filesystem::path target = std::filesystem::read_symlink(
            "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), linkError);
        if (!linkError && target.string() == "socket:[" + inode + "]")
            return static_cast<pid_t>(std::stol(task.path().filename().string()));
    }
    return -1;
}

}  // namespace

HeldProgressThread::HeldProgressThread(pid_t swupdate, const std::string& path) {
    pid_t thread = -1;
    waitFor(
        [&] {
            // Looked up anew each round, because the listener may not exist yet or its thread may
            // be outside accept. An empty inode matches no link.
            thread = acceptingThread(swupdate, listenerInode(path));
            return thread > 0;
        },
        std::chrono::seconds(10));
    // Seizing attaches to this one thread without stopping it; the interrupt below does that,
    // while the other threads run on.
    if (thread <= 0 || ptrace(PTRACE_SEIZE, thread, nullptr, nullptr) != 0) return;
    int status = 0;
    // `__WALL` lets waitpid report a thread that is not its process's leader. `_thread` is set
    // only after the stop is confirmed.
    if (ptrace(PTRACE_INTERRUPT, thread, nullptr, nullptr) != 0 ||
        waitpid(thread, &status, __WALL) != thread || !WIFSTOPPED(status)) {
        ptrace(PTRACE_DETACH, thread, nullptr, nullptr);
        return;
    }
    _thread = thread;
}

HeldProgressThread::~HeldProgressThread() {
    // Detaching lets the thread run again. ptrace accepts this only from the thread that attached,
    // so destroy the object where it was constructed.
    if (_thread > 0) ptrace(PTRACE_DETACH, _thread, nullptr, nullptr);
}

FakeSwupdate::FakeSwupdate(const std::string& program, std::string folder, RunsAs user,
                           std::string logFile, const std::vector<std::string>& options)
    : _folder(std::move(folder)), _logFile(std::move(logFile)) {
    // SWUpdate is absent: names a killed one left behind are gone too.
    unlink((_folder + "/sockinstctrl").c_str());
    unlink((_folder + "/swupdateprog").c_str());
    // Where user 65534 may run it, whatever the build folder allows.
    const std::string copy = "/run/zq-fake-swupdate";
    std::filesystem::copy_file(program, copy,
                               std::filesystem::copy_options::overwrite_existing);
    chmod(copy.c_str(), 0755);
    std::vector<std::string> argv;
    // With OtherUser, setpriv switches ids before the program starts and then becomes it, keeping
    // the pid. OtherUserOnRootsNames starts it under the current user and passes `--drop-to`
    // instead.
    if (user == RunsAs::OtherUser)
        argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    argv.push_back(copy);
    argv.push_back(_folder);
    if (user == RunsAs::OtherUserOnRootsNames) argv.insert(argv.end(), {"--drop-to", "65534"});
    argv.insert(argv.end(), options.begin(), options.end());
    _process = std::make_unique<ProcessGroup>(argv, _logFile);
}

FakeSwupdate::~FakeSwupdate() {
    // The process ends first, so it cannot create the names again after they are removed.
    _process.reset();
    unlink((_folder + "/sockinstctrl").c_str());
    unlink((_folder + "/swupdateprog").c_str());
}

// The log is appended to and searched from its start, so each instance needs a fresh log file for
// the line to be its own.
bool FakeSwupdate::listening() const {
    return _process->started() &&
           waitFor([this] { return log().find("listening\n") != std::string::npos; },
                   std::chrono::seconds(10));
}

size_t FakeSwupdate::imagesReceived() const {
    const std::string text = log();
    size_t count = 0;
    for (size_t at = text.find("received "); at != std::string::npos;
         at = text.find("received ", at + 1))
        ++count;
    return count;
}

std::string FakeSwupdate::log() const {
    std::string content;
    FileReader::read(_logFile, content);
    return content;
}

}  // namespace swupdatetest
