#pragma once

// The sandbox's recording fakes (reboot, systemctl, ifup, chronyc, ...): each appends its
// command line to one log, waits while a hold file names it, hangs as a hang file tells it,
// and exits with the status a failure file names for it.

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

/// Makes the fake `name` hang while this lives, once it recorded its command line: for
/// `seconds` (then it goes on as usual), or FOREVER, leaving besides a grandchild that holds
/// its standard output. With `only`, only the runs whose first argument it is hang.
class FakeHang {
public:
    static constexpr int FOREVER = -1;

    FakeHang(const std::string& name, int seconds, const std::string& only = "");
    ~FakeHang();
    FakeHang(const FakeHang&) = delete;
    FakeHang& operator=(const FakeHang&) = delete;

    /// The ids of the processes of the runs that hung (the fake's own and those it left),
    /// once there are at least `count` of them or 30 s passed.
    std::vector<std::string> processes(size_t count) const;

private:
    std::string _path;
};

/// Whether no process of `ids` is left (a zombie is none), waiting up to `timeoutMs`.
bool processesGone(const std::vector<std::string>& ids, int timeoutMs);

}  // namespace zqtest
