// "fw_upgrade": installs a firmware image through the SWUpdate daemon ("startUpgrade"),
// broadcasts the progress of its installations ("fwUpgradeProgress") and selects the other
// root partition for the next boot ("swap").
//
// Threads: the bus method starts the upgrade thread and the progress thread and returns;
// the SWUpdate client library runs the installation on a thread of its own and calls the
// read, status and end callbacks there. The broadcast hook is called from the library's
// thread and from the progress thread.

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include <network_ipc.h>
#include <progress_ipc.h>

#include "CAudit.h"
#include "DaemonStatus.h"
#include "ExecHandler.h"
#include "ExecHandlers.h"
#include "Privileges.h"
#include "SwupdateConnection.h"
#include "SwupdateNotifications.h"
#include "SwupdateSockets.h"
#include "ZqLogger.h"
#include "callBack.h"

namespace {

CZqLogger logger("ExecHandler");

const char* const kStartUpgrade = "startUpgrade";
const char* const kInitialized = "Firmware Upgrade Attempted to Initialize";
const char* const kInitFailed = "Firmware Upgrade Failed To Initialize";
const char* const kSwap = "swap";
const char* const kProgress = "fwUpgradeProgress";
/// Most status requests spent on SWUpdate's queued notifications before its state counts.
constexpr int kMaxStatusReads = 1000;

/// Released once by the end callback; the upgrade thread waits for it. Unlike a mutex it
/// may be released by a thread other than the one that armed it.
class OneShotSignal {
public:
    void arm() {
        std::lock_guard<std::mutex> hold(_lock);
        _raised = false;
    }
    void raise() {
        {
            std::lock_guard<std::mutex> hold(_lock);
            _raised = true;
        }
        _changed.notify_all();
    }
    /// Whether it was raised within `limit`.
    bool waitFor(std::chrono::seconds limit) {
        std::unique_lock<std::mutex> hold(_lock);
        return _changed.wait_for(hold, limit, [this] { return _raised; });
    }

private:
    std::mutex _lock;
    std::condition_variable _changed;
    bool _raised = true;
};

// The one upgrade. Never destroyed: a thread still running when the process exits finds it
// intact.
struct Upgrade {
    /// One upgrade at a time: set by the start command, cleared when its thread ends.
    std::atomic<bool> running{false};
    /// Written by the start command before the upgrade thread starts, only read afterwards.
    std::string fwUpgradeFile;
    int swUpdateFd = -1;
    /// Each piece of the image handed to SWUpdate.
    char swUpdatebuf[256];
    /// Raised by the end callback.
    OneShotSignal swUpdateMutex;
};

Upgrade& upgrade() {
    static Upgrade* const state = new Upgrade();
    return *state;
}

// Guarded by ExecHandler::progressMutex: whether a progress thread runs, and whether it is
// to follow one more installation after the one it is watching.
bool progressRunning = false;
bool progressAgain = false;

void broadcast(const std::string& text) {
    callBack::Instance()->getBroadcastPointer()(text);
}

// Lets the next upgrade start; the image descriptor is no longer needed.
void endUpgrade() {
    Upgrade& state = upgrade();
    if (state.swUpdateFd >= 0) close(state.swUpdateFd);
    state.swUpdateFd = -1;
    state.running = false;
}

int swUpdateReadImage(char** buffer, int* size) {
    Upgrade& state = upgrade();
    ssize_t n;
    do {
        n = read(state.swUpdateFd, state.swUpdatebuf, sizeof state.swUpdatebuf);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        // Ends the data: SWUpdate then refuses the incomplete image.
        logger.zqError("ExecHandler::swUpdateReadImage cannot read %s: %s",
                       state.fwUpgradeFile.c_str(), strerror(errno));
        n = 0;
    }
    *buffer = state.swUpdatebuf;
    *size = static_cast<int>(n);
    return *size;
}

int swUpdateStatus(ipc_message* message) {
    const char* desc = message->data.status.desc;
    broadcast("Status: " + std::to_string(message->data.status.current) +
              ", message: " + std::string(desc, strnlen(desc, sizeof message->data.status.desc)));
    return 0;
}

// Only tells that the client library is done, so that the next upgrade may start. Its
// verdict is not this installation's: it polls SWUpdate's shared state and stops at the first
// idle reply, which, when SWUpdate is slow to take the request up, comes before the
// installation has begun and carries the previous run's result.
int swUpdateEnd(RECOVERY_STATUS) {
    upgrade().swUpdateMutex.raise();
    return 0;
}

// Logs how the installation ended; anything but success is a failure.
void logOutcome(SwupdateNotifications::End end) {
    using End = SwupdateNotifications::End;
    if (end == End::Succeeded) {
        logger.zqWarn("ExecHandler::swupdateEnd SwUpdate Successful!!!");
        return;
    }
    if (end == End::Silent)
        logger.zqError("%s: SWUpdate sent nothing for %lld s; the upgrade counts as failed.",
                       "fwupgrade",
                       static_cast<long long>(ExecHandler::FW_PROGRESS_SILENCE.count()));
    else if (end == End::Gone)
        logger.zqError("%s: Unable to get status of FW Upgrade.", "fwupgrade");
    logger.zqError("ExecHandler::swupdateEnd SwwUpdate Error");
}

using Socket = SwupdateSockets::Socket;

// Whether the name of SWUpdate's `socket` passes `check` (SwupdateSockets); logged for `who`
// when not.
bool swupdateTrusted(bool (*check)(Socket, std::string&), Socket socket, const char* who) {
    std::string why;
    if (check(socket, why)) return true;
    logger.zqError("%s: SWUpdate's %s socket is not that of a SWUpdate running as root (%s); "
                   "not talking to it",
                   who, socket == Socket::Control ? "control" : "progress", why.c_str());
    return false;
}

// The answer to a start whose upgrade thread did or did not start.
int launched(bool started, std::string& response) {
    response = started ? kInitialized : kInitFailed;
    return started ? ExecStatus::Done : ExecStatus::Failed;
}

}  // namespace

std::mutex ExecHandler::progressMutex;
std::chrono::seconds ExecHandler::libraryEndWait = ExecHandler::FW_LIBRARY_END_WAIT;

int fw_upgrade(Json::Value params, std::string& response) {
    ExecHandler handler;
    if (ExecHandler::pathText(params, kStartUpgrade)) {
        if (handler.fwUpgradeThread(params) != ExecStatus::Done) {
            response = kInitFailed;
            return ExecStatus::Failed;
        }
        // SWUpdate is asked whether it is idle before the upgrade thread starts. Whatever
        // listens on its socket may take its time to answer, or never answer: on the bus,
        // the call is answered from a thread of its own, and the bus thread serves others.
        const callBack::ReplyLaterHook replyLater = callBack::Instance()->getReplyLaterPointer();
        const callBack::ExecAnswer answer = replyLater ? replyLater() : callBack::ExecAnswer();
        if (!answer) return launched(handler.launchUpgrade(), response);
        try {
            std::thread([answer] {
                std::string text;
                const int status = launched(ExecHandler().launchUpgrade(), text);
                answer(text, status);
            }).detach();
        } catch (const std::exception& error) {
            logger.zqError("Unable to ask SWUpdate for its status: %s", error.what());
            endUpgrade();
            answer(kInitFailed, ExecStatus::Failed);
        }
        return ExecStatus::Done;
    }
    if (ExecHandler::pathText(params, kSwap)) {
        const int partition = handler.swapFirmware();
        if (partition == ExecStatus::Failed) return ExecStatus::Failed;
        const std::string swapped =
            std::string("Partition swapped to: ") + (partition == 1 ? "A" : "B");
        CAudit::getInstance()->add(CONFIGURATION_CHANGE, swapped.c_str());
        // The caller learns the partition now selected from the response.
        response = std::to_string(partition);
        return ExecStatus::Done;
    }
    if (ExecHandler::pathText(params, kProgress)) {
        handler.fwProgressThread();
        response = "Register Firmware Update Progress";
        return ExecStatus::Done;
    }
    return ExecStatus::Done;
}

int ExecHandler::fwUpgradeThread(const Json::Value& params) {
    Upgrade& state = upgrade();
    if (state.running.exchange(true)) {
        logger.zqError("A Firmware Upgrade is already running");
        logger.zqError("Unable to start Firmware Upgrade");
        return ExecStatus::Failed;
    }
    std::string path;
    pathText(params, kStartUpgrade, &path);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat st;
    const char* why = nullptr;
    if (fd < 0 || fstat(fd, &st) != 0) {
        why = strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        why = "not a regular file";
    }
    if (why) {
        logger.zqError("Error opening swupdate file: %s, error: %s", path.c_str(), why);
        if (fd >= 0) close(fd);
        state.running = false;
        return ExecStatus::Failed;
    }
    state.fwUpgradeFile = path;
    state.swUpdateFd = fd;
    return ExecStatus::Done;
}

bool ExecHandler::launchUpgrade() {
    if (!isFwUpgradeReady()) {
        logger.zqError("Unable to start Firmware Upgrade");
        endUpgrade();
        return false;
    }
    try {
        std::thread([] { ExecHandler().fwupgrade(); }).detach();
    } catch (const std::exception& error) {
        logger.zqError("Unable to start the Firmware Upgrade thread: %s", error.what());
        endUpgrade();
        return false;
    }
    return true;
}

bool ExecHandler::isFwUpgradeReady() {
    // Nothing of the image is read, and no status asked, before SWUpdate is known to be root.
    if (!swupdateTrusted(SwupdateSockets::notForeign, Socket::Control, "isFwUpgradeReady"))
        return false;
    // SWUpdate answers a status request with its oldest queued notification, if any, in
    // place of its present state: only a reply without a description tells the state. All
    // the requests together wait no longer than FW_STATUS_WAIT.
    const auto deadline = std::chrono::steady_clock::now() + FW_STATUS_WAIT;
    ipc_message message;
    std::string described;
    for (int read = 0; read < kMaxStatusReads; ++read) {
        memset(&message, 0, sizeof message);
        if (!SwupdateConnection::requestStatus(message, deadline)) {
            logger.zqError("Unable to get status of FW Upgrade. FW Upgrade is not Ready.");
            return false;
        }
        const char* desc = message.data.status.desc;
        const size_t length = strnlen(desc, sizeof message.data.status.desc);
        if (length == 0) break;
        described.assign(desc, length);
    }
    if (message.data.status.current == IDLE) return true;
    logger.zqError("FW Upgrade is not Ready. Current State of FW Upgrade is %s",
                   described.c_str());
    return false;
}

int ExecHandler::fwupgrade() {
    const callBack::RebootHook reboot = callBack::Instance()->getRebootDevicePointer();
    Upgrade& state = upgrade();
    state.swUpdateMutex.arm();
    // The client library connects by name: the control socket's must still be root's. The
    // progress socket is not used here: whatever lies at its name stops no upgrade.
    if (!swupdateTrusted(SwupdateSockets::rootOwned, Socket::Control, "fwupgrade")) {
        endUpgrade();
        return ExecStatus::Failed;
    }
    // The outcome is read from SWUpdate's notifications, subscribed to before the
    // installation starts: its status replies may carry an earlier installation's
    // notifications, the client library may end its wait before the installation has even
    // begun, and its progress socket may take a connection too late to report the end.
    SwupdateNotifications notifications;
    if (!notifications.subscribe(std::chrono::steady_clock::now() + FW_STATUS_WAIT)) {
        logger.zqError("%s: Unable to get status of FW Upgrade.", "fwupgrade");
        endUpgrade();
        return ExecStatus::Failed;
    }
    struct swupdate_request request;
    swupdate_prepare_req(&request);
    request.dry_run = RUN_INSTALL;
    // 0 means the library could not start its thread: no end callback would ever come.
    const int started = swupdate_async_start(swUpdateReadImage, swUpdateStatus, swUpdateEnd,
                                             &request, sizeof request);
    if (started <= 0) {
        logger.zqError("%s Failure. There was an issue running swupdate: %d", "fwupgrade",
                       started);
        endUpgrade();
        return ExecStatus::Failed;
    }
    // Decided once, from the notifications; the log, the image and the reboot follow it.
    using End = SwupdateNotifications::End;
    const End end = notifications.awaitEnd(FW_PROGRESS_SILENCE);
    // The next upgrade can start once the client library is done too, which it is soon
    // after SWUpdate went idle. After a silence it may never be: it is not waited for.
    if (end != End::Silent && !state.swUpdateMutex.waitFor(libraryEndWait))
        logger.zqError("%s: the SWUpdate client library did not end within %lld s", "fwupgrade",
                       static_cast<long long>(libraryEndWait.count()));
    logOutcome(end);

    if (end != End::Succeeded) {
        // The image of a failed or refused installation stays for its owner to examine.
        logger.zqWarn("Keeping FW upgrade file %s after the failed installation",
                      state.fwUpgradeFile.c_str());
    } else {
        // The path only: never a folder, and a link goes rather than what it names. The bus
        // method that opened the image as root has long returned: the service user could not
        // remove it from its caller's folder.
        bool deleted;
        {
            const Privileges::Scope root(Privileges::ROOT);
            deleted = unlink(state.fwUpgradeFile.c_str()) == 0;
        }
        if (deleted)
            logger.zqInfo("Deleted FW upgrade file %s", state.fwUpgradeFile.c_str());
        else
            logger.zqWarn("Unable to delete FW upgrade file %s", state.fwUpgradeFile.c_str());
        CAudit::getInstance()->add(CONFIGURATION_CHANGE,
                                   "Firmware upgrade successful. Rebooting device...");
        std::this_thread::sleep_for(FW_REBOOT_PAUSE);
        reboot();
    }
    endUpgrade();
    return ExecStatus::Done;
}

void ExecHandler::fwProgressThread() {
    std::lock_guard<std::mutex> hold(progressMutex);
    if (progressRunning) {
        progressAgain = true;
        logger.zqDebug("progressFirmware already runs; it follows the next installation too");
        return;
    }
    try {
        std::thread([] { ExecHandler().progressFirmware(); }).detach();
        progressRunning = true;
    } catch (const std::exception& error) {
        logger.zqError("Unable to start the Firmware Upgrade progress thread: %s", error.what());
    }
}

void ExecHandler::progressFirmware() {
    logger.zqDebug("progressFirmware");
    for (;;) {
        const bool reachable = followInstallation();
        std::lock_guard<std::mutex> hold(progressMutex);
        if (!reachable || !progressAgain) {
            progressRunning = false;
            progressAgain = false;
            logger.zqDebug("progressFirmware ended");
            return;
        }
        progressAgain = false;
    }
}

bool ExecHandler::followInstallation() {
    int fd = -1;
    progress_msg last;
    memset(&last, 0, sizeof last);
    unsigned int lastStep = 0;
    unsigned int lastPercent = 0;
    bool connectedBefore = false;
    while (last.status != SUCCESS && last.status != FAILURE) {
        if (fd < 0) {
            // A socket that takes each connection and drops it at once would otherwise have
            // this thread connect again and again without rest.
            if (std::exchange(connectedBefore, true))
                std::this_thread::sleep_for(FW_PROGRESS_RECONNECT_PAUSE);
            // Without the retrying connect: a thread whose SWUpdate is gone ends. What a
            // process other than SWUpdate says is never passed on.
            if (!swupdateTrusted(SwupdateSockets::notForeign, Socket::Progress,
                                 "progressFirmware"))
                return false;
            fd = progress_ipc_connect(false);
            if (fd >= 0 && !SwupdateSockets::peerIsRoot(fd)) {
                logger.zqError("progressFirmware: the process listening at %s does not run "
                               "as root; not talking to it",
                               get_prog_socket());
                close(fd);
                return false;
            }
            if (fd < 0) {
                logger.zqWarn("progressFirmware: SWUpdate is not reachable; progress is no "
                              "longer reported");
                return false;
            }
        }
        progress_msg received;
        memset(&received, 0, sizeof received);
        const int n = progress_ipc_receive(&fd, &received);
        if (n != static_cast<int>(sizeof received)) continue;  // interrupted, or fd dropped
        last = received;
        if (last.cur_percent != lastPercent || last.cur_step != lastStep) {
            char text[64];
            snprintf(text, sizeof text, "Step [%d/%d] Progress [%d%%]",
                     static_cast<int>(last.cur_step), static_cast<int>(last.nsteps),
                     static_cast<int>(last.cur_percent));
            broadcast(text);
            lastStep = last.cur_step;
            lastPercent = last.cur_percent;
        }
        if (last.status == SUCCESS) broadcast("FW Upgraded successfully");
        if (last.status == FAILURE) broadcast("FW Upgrade Failed");
    }
    close(fd);
    return true;
}
