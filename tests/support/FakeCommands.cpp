#include "FakeCommands.h"

#include <filesystem>

#include "TestFiles.h"

namespace zqtest {

namespace {

const char* const kCommandLog = "/run/fake-commands.log";
const char* const kFailures = "/run/fake-fail";
const char* const kHolds = "/run/fake-hold";

}  // namespace

std::vector<std::string> fakeCommands() {
    return readLines(kCommandLog);
}

void clearFakeCommands() {
    writeFile(kCommandLog, "");
}

void clearFakeFailures() {
    std::error_code ignored;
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

}  // namespace zqtest
