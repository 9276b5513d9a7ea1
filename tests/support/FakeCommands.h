#pragma once

// The sandbox's recording fakes (reboot, systemctl, ifup, chronyc, ...): each appends its
// command line to one log, and exits with the status a failure file names for it.

#include <string>
#include <vector>

namespace zqtest {

/// The command lines the fakes recorded since the last clearFakeCommands(), oldest first.
std::vector<std::string> fakeCommands();
/// Empties the record.
void clearFakeCommands();
/// Removes every failure a test left behind: each fake exits with 0 again.
void clearFakeFailures();

/// Makes the fake `name` exit with `status` while it lives.
class FakeFailure {
public:
    FakeFailure(const std::string& name, int status);
    ~FakeFailure();
    FakeFailure(const FakeFailure&) = delete;
    FakeFailure& operator=(const FakeFailure&) = delete;

private:
    std::string _path;
};

}  // namespace zqtest
