// Puts a 16 MB file from one test device to another over loopback, inside the sandbox, at
// block sizes 4096, 32768 and 65536, then from two devices to that one at once (different
// paths), and prints the MB/s of file bytes for each beside the MB/s of the same bytes
// copied over a plain loopback TCP socket, in one run.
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
const char* const kDone = "file reply: @putfile {\"ip\":\"127.0.0.2\"}";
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

/// Connects `device` to the receiving device; false, told, when it cannot.
bool ConnectToReceiver(zqtest::ChildProcess& device) {
    if (device.console(std::string("connect ") + kPeer + " 127.0.0.2 " + std::to_string(kDevicePort), "connecting to",
                       10000) &&
        servicestest::WaitForConnection(device, kPeer)) {
        return true;
    }
    std::fprintf(stderr, "no connection: %s\n", device.output().c_str());
    return false;
}

/// Starts a putfile of big.bin to `copy` on the receiving device; the count of finished
/// putfiles it had before, or -1 when it does not start.
long StartPut(zqtest::ChildProcess& device, const std::string& copy, unsigned blockSize) {
    const size_t before = zqtest::occurrences(device.output(), kDone);
    const std::string line = std::string("putfile ") + kPeer + " big.bin " + copy + " " + std::to_string(blockSize);
    if (!device.console(line, "putfile started", 10000)) {
        std::fprintf(stderr, "the transfer to %s did not start: %s\n", copy.c_str(), device.output().c_str());
        return -1;
    }
    return static_cast<long>(before);
}

/// Waits for the putfile that StartPut started; false, told, when it does not end.
bool AwaitPut(zqtest::ChildProcess& device, const std::string& copy, long before) {
    if (device.waitForOutput(kDone, static_cast<size_t>(before) + 1, 600000)) return true;
    std::fprintf(stderr, "the transfer to %s did not end: %s\n", copy.c_str(), device.output().c_str());
    return false;
}

}  // namespace

int main(int, char** argv) {
    zqtest::requireSandbox(argv[0]);
    zqtest::TempDir files;
    zqtest::TempDir rootX;
    zqtest::TempDir rootY;
    zqtest::TempDir rootZ;
    const std::string model = files.write("model.json", kModel);
    std::string bytes(kFileBytes, '\0');
    std::mt19937 random(11);
    for (char& c : bytes) c = static_cast<char>(random());
    zqtest::writeFile(rootX.path() + "/big.bin", bytes);
    zqtest::writeFile(rootZ.path() + "/big.bin", bytes);

    // X and Z send, Y receives.
    std::unique_ptr<zqtest::ChildProcess> x(StartDevice("127.0.0.1", rootX.path(), model));
    std::unique_ptr<zqtest::ChildProcess> y(StartDevice("127.0.0.2", rootY.path(), model));
    std::unique_ptr<zqtest::ChildProcess> z(StartDevice("127.0.0.3", rootZ.path(), model));
    for (zqtest::ChildProcess* device : {x.get(), y.get(), z.get()}) {
        if (!device->waitForOutput("testdevice listening", 1, 20000)) {
            std::fprintf(stderr, "the test devices did not start\n");
            return 1;
        }
    }
    if (!ConnectToReceiver(*x) || !ConnectToReceiver(*z)) return 1;
    const auto arrived = [&rootY, &bytes](const std::string& copy) {
        if (zqtest::readFile(rootY.path() + "/" + copy) == bytes) return true;
        std::fprintf(stderr, "the copy %s differs\n", copy.c_str());
        return false;
    };

    std::printf("project build type: %s\nfile bytes: %zu\n", ZQ_BUILD_TYPE, kFileBytes);
    double single = 0.0;
    for (const unsigned blockSize : {4096u, 32768u, 65536u}) {
        const std::string copy = "copy" + std::to_string(blockSize) + ".bin";
        const Clock::time_point start = Clock::now();
        const long before = StartPut(*x, copy, blockSize);
        if (before < 0 || !AwaitPut(*x, copy, before)) return 1;
        const Clock::duration elapsed = Clock::now() - start;
        if (!arrived(copy)) return 1;
        single = MegabytesPerSecond(elapsed);
        std::printf("putfile, block size %6u: %8.1f MB/s\n", blockSize, single);
        std::fflush(stdout);
    }

    // Two peers put a file each to the same device at once, at the largest block size.
    const Clock::time_point start = Clock::now();
    const long beforeX = StartPut(*x, "fromX.bin", 65536);
    const long beforeZ = StartPut(*z, "fromZ.bin", 65536);
    if (beforeX < 0 || beforeZ < 0 || !AwaitPut(*x, "fromX.bin", beforeX) || !AwaitPut(*z, "fromZ.bin", beforeZ)) {
        return 1;
    }
    const Clock::duration elapsed = Clock::now() - start;
    if (!arrived("fromX.bin") || !arrived("fromZ.bin")) return 1;
    const double both = 2 * MegabytesPerSecond(elapsed);
    std::printf("two peers at once, 65536:   %8.1f MB/s in all, %.1f each (%.2f x one peer)\n", both, both / 2,
                both / single);
    std::printf("plain loopback TCP socket:  %8.1f MB/s\n", SocketMegabytesPerSecond(bytes));
    x->stop();
    y->stop();
    z->stop();
    return 0;
}
