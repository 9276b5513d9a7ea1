#pragma once

// What the exec command tests share: hooks that record their calls, running a command
// through the registry's exec dispatch, and the audit records syslog receives.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <json/value.h>

#include "SyslogListener.h"

namespace exectest {

using Clock = std::chrono::steady_clock;

/// The four hooks of callBack, installed once for the process (the registry is created
/// first, so that its own reset hook is replaced) and never replaced afterwards, so that
/// threads a command left running always find them. Every call is recorded.
class HookRecorder {
public:
    /// The recorder, with its hooks installed.
    static HookRecorder& get();

    /// Forgets every call and restores the default behaviour.
    void clear();

    /// Broadcast texts, oldest first.
    std::vector<std::string> broadcasts() const;
    /// Waits until `text` was broadcast; false after `timeout`.
    bool waitForBroadcast(const std::string& text, std::chrono::milliseconds timeout) const;

    /// Arguments of the initialise hook, and what the file named by each held at the call
    /// ("" for the empty argument or a file that could not be read).
    std::vector<std::string> initializations() const;
    std::vector<std::string> initializedContents() const;

    /// Calls of the reset hook. By default it resets the registry's sinks; with a result
    /// set, it returns that instead.
    int resets() const;
    void setResetResult(std::optional<int> result);

    /// Calls of the reboot hook (each also runs the sandbox's recording "reboot -f") and when
    /// they happened.
    std::vector<Clock::time_point> reboots() const;
    /// Waits until at least `count` reboots happened; false after `timeout`.
    bool waitForReboots(size_t count, std::chrono::milliseconds timeout) const;

private:
    HookRecorder() = default;
    void install();

    mutable std::mutex _lock;
    mutable std::condition_variable _changed;
    std::vector<std::string> _broadcasts;
    std::vector<std::string> _initializations;
    std::vector<std::string> _initializedContents;
    int _resets = 0;
    std::optional<int> _resetResult;
    std::vector<Clock::time_point> _reboots;
};

/// The exec command object the bus method builds from its three texts.
Json::Value command(const std::string& word, const std::string& path,
                    const std::string& parameter);

/// Reply of one command.
struct ExecReply {
    std::string response;
    int status;
};

/// Runs one command through ConfigSinkInterfaceManager::processExec (schema check and
/// dispatch), as the bus method does.
ExecReply exec(const std::string& word, const std::string& path, const std::string& parameter);

/// Texts of the audit records received within `timeoutMs`.
std::vector<std::string> auditTexts(zqtest::SyslogListener& listener, int timeoutMs = 500);

}  // namespace exectest
