#pragma once

// The sandbox's recording fakes (reboot, systemctl, ifup, chronyc, ...): each appends its
// command line to one log, waits while a hold file names it, and exits with the status a
// failure file names for it.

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

/// Makes the fake `name` wait, once it recorded its command line, until this is released
/// or goes: a test sees a program caught in the middle of running it.
class FakeHold {
public:
    explicit FakeHold(const std::string& name);
    ~FakeHold() { release(); }
    FakeHold(const FakeHold&) = delete;
    FakeHold& operator=(const FakeHold&) = delete;

    /// Lets every waiting and later run of the fake go on.
    void release();

private:
    std::string _path;
};

}  // namespace zqtest
