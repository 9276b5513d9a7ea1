/*
 * Runs exec commands in the test process and records what they set off. exec() makes sure the
 * hooks are installed, builds the command object and hands it to the registry; calls that reach
 * the hooks, perhaps from other threads, are stored in the one recorder under its mutex.
 * Broadcasts and reboots also wake the waiting functions, while the getters return copies. Because
 * the recorder lives as long as the process, a test that needs a clean start has to call clear().
 * Audit records are gathered separately, from the syslog listener.
 */
#include "ExecTestSupport.h"

#include "CommandRunner.h"
#include "ConfigSinkInterfaceManager.h"
#include "FileReader.h"
#include "callBack.h"

namespace exectest {

// The static is initialised once even if several threads make the first call together. The
// recorder is never deleted, because the installed hooks keep its address and may still be called
// while the process ends.
HookRecorder& HookRecorder::get() {
    static HookRecorder* recorder = [] {
        auto* made = new HookRecorder();
        made->install();
        return made;
    }();
    return *recorder;
}

void HookRecorder::install() {
    ConfigSinkInterfaceManager* registry = ConfigSinkInterfaceManager::instance();
    callBack* hooks = callBack::Instance();
    hooks->setBroadcastPointer([this](std::string text) {
        std::lock_guard<std::mutex> hold(_lock);
        _broadcasts.push_back(text);
        _changed.notify_all();
    });
    hooks->setInitializePointer([this](std::string file) {
        std::string content;
        // The file is read before the lock is taken, so file access does not hold up the other
        // hooks. Its content is kept because the file may change after the call. Both lists grow
        // under one lock, so equal indexes describe the same call.
        if (!file.empty()) FileReader::read(file, content);
        std::lock_guard<std::mutex> hold(_lock);
        _initializations.push_back(file);
        _initializedContents.push_back(content);
    });
    hooks->setResetConfigPointer([this, registry](std::string argument) {
        // The chosen result is copied out and the lock released before the registry resets its
        // sinks. The mutex is not recursive, so a hook called on this thread during the reset
        // would otherwise deadlock.
        std::optional<int> result;
        {
            std::lock_guard<std::mutex> hold(_lock);
            ++_resets;
            result = _resetResult;
        }
        return result ? *result : registry->resetConfig(argument);
    });
    hooks->setRebootDevicePointer([this] {
        // The command runs before the reboot is recorded, so whoever waitForReboots() wakes finds
        // it already run.
        CommandRunner::runFixed("/sbin/reboot -f");
        std::lock_guard<std::mutex> hold(_lock);
        _reboots.push_back(Clock::now());
        _changed.notify_all();
    });
}

// The hooks stay installed, so a thread left over from an earlier command can still add records
// after this.
void HookRecorder::clear() {
    std::lock_guard<std::mutex> hold(_lock);
    _broadcasts.clear();
    _initializations.clear();
    _initializedContents.clear();
    _resets = 0;
    _resetResult.reset();
    _reboots.clear();
}

std::vector<std::string> HookRecorder::broadcasts() const {
    std::lock_guard<std::mutex> hold(_lock);
    return _broadcasts;
}

bool HookRecorder::waitForBroadcast(const std::string& text,
                                    std::chrono::milliseconds timeout) const {
    // The predicate is tested under the lock before any waiting, so a broadcast recorded earlier
    // returns true at once. The wait releases the lock, which lets the hooks record meanwhile.
    std::unique_lock<std::mutex> hold(_lock);
    return _changed.wait_for(hold, timeout, [&] {
        for (const std::string& sent : _broadcasts)
            if (sent == text) return true;
        return false;
    });
}

std::vector<std::string> HookRecorder::initializations() const {
    std::lock_guard<std::mutex> hold(_lock);
    return _initializations;
}

std::vector<std::string> HookRecorder::initializedContents() const {
    std::lock_guard<std::mutex> hold(_lock);
    return _initializedContents;
}

int HookRecorder::resets() const {
    std::lock_guard<std::mutex> hold(_lock);
    return _resets;
}

void HookRecorder::setResetResult(std::optional<int> result) {
    std::lock_guard<std::mutex> hold(_lock);
    _resetResult = result;
}

std::vector<Clock::time_point> HookRecorder::reboots() const {
    std::lock_guard<std::mutex> hold(_lock);
    return _reboots;
}

// Counts every reboot since the last clear(), not since this call: with one already recorded, a
// count of 1 returns immediately.
bool HookRecorder::waitForReboots(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> hold(_lock);
    return _changed.wait_for(hold, timeout, [&] { return _reboots.size() >= count; });
}

Json::Value command(const std::string& word, const std::string& path,
                    const std::string& parameter) {
    // Indexing creates the missing members: "log_level", "level" and "debug" give {"log_level":
    // {"level": "debug"}}.
    Json::Value value(Json::objectValue);
    value[word][path] = parameter;
    return value;
}

ExecReply exec(const std::string& word, const std::string& path, const std::string& parameter) {
    HookRecorder::get();
    // The status starts at a conspicuous value, so a dispatch that never sets it is not mistaken
    // for success.
    ExecReply reply{"", 12345};
    ConfigSinkInterfaceManager::instance()->processExec(command(word, path, parameter),
                                                         reply.response, reply.status);
    return reply;
}

std::vector<std::string> auditTexts(zqtest::SyslogListener& listener, int timeoutMs) {
    std::vector<std::string> texts;
    for (const zqtest::SyslogRecord& record : listener.receive(1000, timeoutMs))
        if (record.identity == "AUDIT") texts.push_back(record.text);
    return texts;
}

}  // namespace exectest
