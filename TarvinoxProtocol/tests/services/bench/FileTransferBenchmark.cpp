// Puts a 16 MB file from one test device to another over loopback, inside the sandbox, at
// block sizes 4096, 32768 and 65536, and prints the MB/s of file bytes for each beside
// the MB/s of the same bytes copied over a plain loopback TCP socket, in one run.
//
//   pelstrom_file_transfer_benchmark      (run it with tools/bench-files.sh)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "DeviceConnection.h"
#include "SandboxGuard.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kFileBytes = 16 * 1024 * 1024;
constexpr uint16_t kDevicePort = 4310;
constexpr uint16_t kSocketPort = 4311;
const char* const kPeer = "01234567-89ab-cdef-0123-456789abcdef";
const char* const kModel = R"({"Mix": {".type": "obj"}})";

double MegabytesPerSecond(Clock::duration elapsed) {
    return static_cast<double>(kFileBytes) / (1024.0 * 1024.0) / std::chrono::duration<double>(elapsed).count();
}

/// A test device on `address` whose working directory, the root of its files, is `root`.
zqtest::ChildProcess* StartDevice(const std::string& address, const std::string& root, const std::string& model) {
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(root);
    auto* device = new zqtest::ChildProcess(
        {TESTDEVICE_PATH, address, std::to_string(kDevicePort), "255.0.0.0", model}, true);
    device->launch();
    std::filesystem::current_path(here);
    return device;
}

/// The same bytes through one loopback TCP connection; a negative time when it fails.
double SocketMegabytesPerSecond(const std::string& bytes) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kSocketPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 1) != 0) {
        close(listener);
        return -1.0;
    }
    size_t received = 0;
    std::thread reader([listener, &received]() {
        const int peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        std::vector<char> buffer(65536);
        for (ssize_t got; peer >= 0 && (got = read(peer, buffer.data(), buffer.size())) > 0;) {
            received += static_cast<size_t>(got);
        }
        if (peer >= 0) close(peer);
    });
    const Clock::time_point start = Clock::now();
    const int writer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool sent = connect(writer, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    for (size_t done = 0; sent && done < bytes.size();) {
        const ssize_t wrote = write(writer, bytes.data() + done, bytes.size() - done);
        sent = wrote > 0;
        if (sent) done += static_cast<size_t>(wrote);
    }
    close(writer);
    reader.join();
    const Clock::duration elapsed = Clock::now() - start;
    close(listener);
    return sent && received == bytes.size() ? MegabytesPerSecond(elapsed) : -1.0;
}

}  // namespace

int main(int, char** argv) {
    zqtest::requireSandbox(argv[0]);
    zqtest::TempDir files;
    zqtest::TempDir rootX;
    zqtest::TempDir rootY;
    const std::string model = files.write("model.json", kModel);
    std::string bytes(kFileBytes, '\0');
    std::mt19937 random(11);
    for (char& c : bytes) c = static_cast<char>(random());
    zqtest::writeFile(rootX.path() + "/big.bin", bytes);

    std::unique_ptr<zqtest::ChildProcess> x(StartDevice("127.0.0.1", rootX.path(), model));
    std::unique_ptr<zqtest::ChildProcess> y(StartDevice("127.0.0.2", rootY.path(), model));
    if (!x || !y || !x->waitForOutput("testdevice listening", 1, 20000) ||
        !y->waitForOutput("testdevice listening", 1, 20000)) {
        std::fprintf(stderr, "the test devices did not start\n");
        return 1;
    }
    if (!x->console(std::string("connect ") + kPeer + " 127.0.0.2 " + std::to_string(kDevicePort),
                 "connecting to", 10000) ||
        !servicestest::WaitForConnection(*x, kPeer)) {
        std::fprintf(stderr, "no connection: %s\n", x->output().c_str());
        return 1;
    }

    std::printf("project build type: %s\nfile bytes: %zu\n", ZQ_BUILD_TYPE, kFileBytes);
    const std::string done = "file reply: @putfile {\"ip\":\"127.0.0.2\"}";
    for (const unsigned blockSize : {4096u, 32768u, 65536u}) {
        const std::string copy = "copy" + std::to_string(blockSize) + ".bin";
        const std::string line = std::string("putfile ") + kPeer + " big.bin " + copy + " " + std::to_string(blockSize);
        const size_t before = zqtest::occurrences(x->output(), done);
        const Clock::time_point start = Clock::now();
        if (!x->console(line, "putfile started", 10000)) {
            std::fprintf(stderr, "the transfer at %u did not start: %s\n", blockSize, x->output().c_str());
            return 1;
        }
        if (!x->waitForOutput(done, before + 1, 600000)) {
            std::fprintf(stderr, "the transfer at %u did not end: %s\n", blockSize, x->output().c_str());
            return 1;
        }
        const Clock::duration elapsed = Clock::now() - start;
        if (zqtest::readFile(rootY.path() + "/" + copy) != bytes) {
            std::fprintf(stderr, "the copy at %u differs\n", blockSize);
            return 1;
        }
        std::printf("putfile, block size %6u: %8.1f MB/s\n", blockSize, MegabytesPerSecond(elapsed));
        std::fflush(stdout);
    }
    std::printf("plain loopback TCP socket:  %8.1f MB/s\n", SocketMegabytesPerSecond(bytes));
    x->stop();
    y->stop();
    return 0;
}
