/*
 * Steers the sandbox's fake commands through files under /run. Each guard object writes a file
 * named after the fake into the folder for failures, holds or hangs, and removes it when it goes,
 * so two guards of one kind for the same name share one file. What the fakes did is read back from
 * their log and from the ".pids" list beside a hang file.
 */
#include "FakeCommands.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "TestFiles.h"

namespace zqtest {

namespace {

const char* const kCommandLog = "/run/fake-commands.log";
const char* const kFailures = "/run/fake-fail";
const char* const kHolds = "/run/fake-hold";
const char* const kHangs = "/run/fake-hang";

// The state letter follows the name in parentheses: "412 (sleep) Z 1 ..." is a zombie and counts
// as gone, as does an id without a stat file.
bool processLeft(const std::string& id) {
    const auto stat = fileContent("/proc/" + id + "/stat");
    return stat && stat->find(") Z ") == std::string::npos;
}

}  // namespace

std::vector<std::string> fakeCommands() {
    return readLines(kCommandLog);
}

void clearFakeCommands() {
    writeFile(kCommandLog, "");
}

void clearFakeFailures() {
    std::error_code ignored;
    // With the error code, a missing folder gives an empty loop instead of an exception.
    for (const auto& file : std::filesystem::directory_iterator(kFailures, ignored))
        std::filesystem::remove(file.path(), ignored);
}

FakeFailure::FakeFailure(const std::string& name, int status)
    : _path(std::string(kFailures) + "/" + name) {
    writeFileCreatingFolders(_path, std::to_string(status) + "\n");
}

FakeFailure::~FakeFailure() {
    removeFile(_path);
}

FakeHold::FakeHold(const std::string& name) : _path(std::string(kHolds) + "/" + name) {
    writeFileCreatingFolders(_path, "");
}

void FakeHold::release() {
    removeFile(_path);
}

FakeHang::FakeHang(const std::string& name, int seconds, const std::string& only)
    : _path(std::string(kHangs) + "/" + name) {
    // Ids from an earlier hang of the same fake must go before the new one starts, or processes()
    // would count them.
    removeFile(_path + ".pids");
    // 5 seconds with `only` "restart" writes "5 restart"; FOREVER without it writes "forever".
    writeFileCreatingFolders(
        _path, (seconds == FOREVER ? std::string("forever") : std::to_string(seconds)) +
                   (only.empty() ? "" : " " + only) + "\n");
}

FakeHang::~FakeHang() {
    removeFile(_path);
    removeFile(_path + ".pids");
}

std::vector<std::string> FakeHang::processes(size_t count) const {
    // On timeout the list is returned as it stands, so it may hold fewer than `count` ids.
    for (int waited = 0; waited < 30000 && readLines(_path + ".pids").size() < count; waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return readLines(_path + ".pids");
}

bool processesGone(const std::vector<std::string>& ids, int timeoutMs) {
    for (int waited = 0;; waited += 20) {
        bool left = false;
        for (const std::string& id : ids) left = left || processLeft(id);
        if (!left) return true;
        // Tested after the look at the processes, so a timeout of 0 still checks once, and 100
        // checks six times.
        if (waited >= timeoutMs) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace zqtest
