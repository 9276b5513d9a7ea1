#include "FAPI.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <string>
#include <mutex>

#include "CfgStatus.h"
#include "ConfigConstants.h"
#include "DbusManager.h"
#include "ICfgAPI.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("FAPILogger");

const char* const kRemoved =
    "VESK calls have been removed till further notice. Please contact the Dorvik team for more "
    "info.";

// The checksum text the daemon answers when it could not read the document.
const char* const kChecksumFailed = "0";

void removeAll(std::string& text, char c) {
    text.erase(std::remove(text.begin(), text.end(), c), text.end());
}

// Lives as long as one blocking call: whatever the calling thread read off the bus besides
// its reply (the daemon broadcasts while it answers a change) is handed on by the dispatch
// thread as soon as the call is over, returned or thrown.
class DispatchAfterCall {
public:
    DispatchAfterCall() = default;
    ~DispatchAfterCall() {
        if (DbusManager* manager = DbusManager::getInstance()) manager->wakeDispatcher();
    }
    DispatchAfterCall(const DispatchAfterCall&) = delete;
    DispatchAfterCall& operator=(const DispatchAfterCall&) = delete;
};

// The bus's own service: it answers who owns a name and announces each change of owner.
const char* const kBusName = "org.freedesktop.DBus";
const char* const kBusPath = "/org/freedesktop/DBus";
const char* const kOwnerChanged = "NameOwnerChanged";

const char* const kBroadcastSignal = "broadcastMessage";
// How long a change or an exec command waits for the daemon's answer. The daemon answers one
// call at a time, and such a call runs a few of the device's tools one after the other (an
// import or a reset runs them for every sink, an interface restart waits for DHCP), each
// ended at two minutes at most; it may first finish another caller's call. Past anything
// it may take, so that a caller learns the outcome of its change, and still bounded.
constexpr int kLongestAnswerMs = 60 * 60 * 1000;
const char* const kWaitingMethods[] = {"updateConfig", "exec"};

// The bus's answer to a call its policy does not let through.
const char* const kAccessDenied = "org.freedesktop.DBus.Error.AccessDenied";

// The rule the object proxy registers for every signal of the interface on the path, from
// anyone.
std::string anySenderRule() {
    return "type='signal',interface='" + DBUS_SERVICE_NAME + "',path='" + DBUS_OBJECT_PATH + "'";
}

// The daemon's broadcasts only: the bus passes them on only while their sender owns the
// daemon's name.
std::string broadcastRule() {
    return "type='signal',sender='" + DBUS_SERVICE_NAME + "',interface='" + DBUS_SERVICE_NAME +
           "',path='" + DBUS_OBJECT_PATH + "',member='" + kBroadcastSignal + "'";
}

// The bus's announcements of a new owner of the daemon's name (a restarted daemon has a
// new unique name).
std::string ownerRule() {
    return std::string("type='signal',sender='") + kBusName + "',interface='" + kBusName +
           "',path='" + kBusPath + "',member='" + kOwnerChanged + "',arg0='" + DBUS_SERVICE_NAME +
           "'";
}

}  // namespace

FAPI::FAPI(DBus::Connection& connection)
    : DBus::ObjectProxy(connection, DBUS_OBJECT_PATH, DBUS_SERVICE_NAME.c_str()),
      _callback(nullptr) {
    // Broadcasts are received from eventSubscription on, and only the daemon's: without a
    // running dispatch loop every broadcast of the daemon would be queued on the connection
    // for good, and any local process may send a signal of this interface.
    conn().remove_match(anySenderRule().c_str(), false);
    InterfaceProxy::_signals[kBroadcastSignal] =
        new DBus::Callback<FAPI, void, const DBus::SignalMessage&>(this, &FAPI::daemonSignal);
    _ownerFilter = new DBus::Callback<FAPI, bool, const DBus::Message&>(this, &FAPI::ownerChanged);
    conn().add_filter(_ownerFilter);
    if (!checkAvailability(0)) {
        conn().remove_filter(_ownerFilter);
        throw AccessRefused("the configuration daemon refused access");
    }
}

FAPI::~FAPI() {
    conn().remove_filter(_ownerFilter);
    if (!_matching) return;
    conn().remove_match(broadcastRule().c_str(), false);
    conn().remove_match(ownerRule().c_str(), false);
}

void FAPI::broadcastMessage(const std::string& message) {
    const cmAPICallback callback = _callback.load();
    if (callback == nullptr) {
        logger.zqWarn("FAPI::broadcastMessage No callback has been registered. Message received: %s",
                      message.c_str());
        return;
    }
    // The callback runs inside the bus library's dispatch; an exception must stop here.
    try {
        callback(message);
    } catch (const std::exception& e) {
        logger.zqError("FAPI::broadcastMessage callback failed: %s", e.what());
    } catch (...) {
        logger.zqError("FAPI::broadcastMessage callback failed");
    }
}

int FAPI::get(std::string, std::string, std::string&) {
    logger.zqError("%s", kRemoved);
    return CfgStatus::FAILED;
}

int FAPI::set(std::string, std::string, std::string&) {
    logger.zqError("%s", kRemoved);
    return CfgStatus::FAILED;
}

int FAPI::exec(std::string, std::string, std::string, std::string&) {
    logger.zqError("%s", kRemoved);
    return CfgStatus::FAILED;
}

int FAPI::eventSubscription(std::string, std::string, cmAPICallback callback) {
    _callback.store(callback);
    std::call_once(_subscribed, [this] { subscribe(); });
    DbusManager::getInstance()->startDispatching();
    return CfgStatus::OK;
}

int FAPI::coastApp() {
    return DbusManager::getInstance()->coast();
}

int FAPI::set(ICfgAPI* object) {
    if (object == nullptr) return CfgStatus::FAILED;
    std::string command;
    if (object->buildCommand(command) == CfgStatus::FAILED) {
        logger.zqError("FAPI::set Error: building command");
        return CfgStatus::BUILD_FAILED;
    }
    std::string reply;
    if (sendToService(CMD_SET, command, reply) != CfgStatus::OK) return CfgStatus::FAILED;
    object->refresh();
    return CfgStatus::OK;
}

int FAPI::get(std::string& tree) {
    std::string reply;
    sendToService(CMD_GET, tree, reply);
    tree = reply;
    return CfgStatus::OK;
}

int FAPI::exec(int& status, std::string cmd, std::string path, std::string params,
               std::string& response) {
    if (sendExecToService(status, cmd, path, params, response) != CfgStatus::OK) {
        return CfgStatus::FAILED;
    }
    logger.zqInfo("FAPI::exec - Response from service: %s", response.c_str());
    return CfgStatus::OK;
}

std::string FAPI::checksum() {
    std::string reply;
    if (sendToService(CMD_CHECKSUM, CURRENT_CONFIG_PATH, reply) != CfgStatus::OK) {
        logger.zqError("Error running checksum on current config");
        return "";
    }
    return reply;
}

DBus::Message FAPI::_invoke_method(DBus::CallMessage& call) {
    if (call.path() == nullptr) call.path(path().c_str());
    if (call.destination() == nullptr) call.destination(service().c_str());
    int timeout = get_timeout();
    const char* member = call.member();
    for (const char* waiting : kWaitingMethods)
        if (member != nullptr && std::string(member) == waiting) timeout = kLongestAnswerMs;
    return conn().send_blocking(call, timeout);
}

void FAPI::subscribe() {
    const DispatchAfterCall dispatch;
    // Removing a rule the bus never took is harmless; leaving one behind is not.
    _matching = true;
    try {
        // Owner changes first: one that happens while the owner is asked still arrives.
        conn().add_match(ownerRule().c_str());
        conn().add_match(broadcastRule().c_str());
    } catch (const DBus::Error& e) {
        logger.zqError("FAPI::eventSubscription Cannot subscribe to broadcasts: %s", e.what());
        return;
    }
    DBus::CallMessage call(kBusName, kBusPath, kBusName, "GetNameOwner");
    DBus::MessageIter arguments = call.writer();
    arguments << DBUS_SERVICE_NAME;
    std::string owner;
    try {
        DBus::Message reply = conn().send_blocking(call);
        DBus::MessageIter reader = reply.reader();
        reader >> owner;
    } catch (const DBus::Error&) {
        // Nobody owns the name now: the daemon's start is announced by NameOwnerChanged.
    }
    setDaemonOwner(owner, false);
}

void FAPI::daemonSignal(const DBus::SignalMessage& signal) {
    // Runs inside the bus library's dispatch: it must neither block on the bus nor throw.
    const char* sender = signal.sender();
    bool fromDaemon = false;
    if (sender != nullptr) {
        const std::lock_guard<std::mutex> guard(_ownerLock);
        fromDaemon = !_daemonOwner.empty() && _daemonOwner == sender;
    }
    if (!fromDaemon) {
        logger.zqWarn("FAPI::broadcastMessage Ignoring a broadcast from %s, which is not the "
                      "configuration daemon",
                      sender != nullptr ? sender : "an unknown sender");
        return;
    }
    try {
        DBus::MessageIter reader = signal.reader();
        std::string message;
        reader >> message;
        broadcastMessage(message);
    } catch (const std::exception& e) {
        logger.zqError("FAPI::broadcastMessage Unreadable broadcast: %s", e.what());
    }
}

bool FAPI::ownerChanged(const DBus::Message& message) {
    // Only the bus itself sends as org.freedesktop.DBus; the bus sets every sender.
    const char* sender = message.sender();
    if (!message.is_signal(kBusName, kOwnerChanged) || sender == nullptr ||
        std::string(sender) != kBusName) {
        return false;
    }
    try {
        std::string name;
        std::string oldOwner;
        std::string newOwner;
        DBus::MessageIter reader = message.reader();
        reader >> name >> oldOwner >> newOwner;
        if (name == DBUS_SERVICE_NAME) setDaemonOwner(newOwner, true);
    } catch (const DBus::Error&) {
        // Not the bus's documented arguments: nothing to learn.
    }
    return false;
}

void FAPI::setDaemonOwner(const std::string& owner, bool latest) {
    const std::lock_guard<std::mutex> guard(_ownerLock);
    // The dispatch thread may already have handed on a change that came after our answer.
    if (!latest && _ownerNews) return;
    _ownerNews = _ownerNews || latest;
    _daemonOwner = owner;
}

bool FAPI::checkAvailability(int attempts) {
    std::string lastError;
    for (;;) {
        std::string error;
        try {
            const DispatchAfterCall dispatch;
            ConfigManager_proxy::getVersion();
            return true;
        } catch (const DBus::Error& failure) {
            if (std::string(failure.name() ? failure.name() : "") == kAccessDenied) {
                // The bus policy will not change its mind: asking again would only hang.
                logger.zqError("FAPI: the configuration daemon refused access (only root may "
                               "call it): %s",
                               failure.what());
                return false;
            }
            error = failure.what();
        } catch (const std::exception& failure) {
            error = failure.what();
        }
        if (error != lastError)
            logger.zqWarn("FAPI: the configuration daemon does not answer yet: %s", error.c_str());
        lastError = error;
        if (attempts == 0) {
            sleep(1);
        } else if (attempts <= 1) {
            return false;
        } else {
            --attempts;
        }
    }
}

int FAPI::sendToService(std::string word, std::string text, std::string& reply) {
    const DispatchAfterCall dispatch;
    if (word == CMD_SET) return ConfigManager_proxy::updateConfig(text);
    if (word == CMD_GET) {
        std::string answer = ConfigManager_proxy::get(text);
        removeAll(answer, '\t');
        removeAll(answer, '\n');
        reply = answer;
        return CfgStatus::OK;
    }
    if (word == CMD_CHECKSUM) {
        reply = ConfigManager_proxy::checksum(text);
        return reply == kChecksumFailed ? CfgStatus::FAILED : CfgStatus::OK;
    }
    return CfgStatus::FAILED;
}

int FAPI::sendExecToService(int& status, std::string cmd, std::string path, std::string params,
                            std::string& response) {
    if (cmd.empty()) {
        logger.zqError("Unable to send Exec command: Command string is empty");
        return CfgStatus::FAILED;
    }
    std::string answer;
    int32_t answerStatus = 0;
    {
        const DispatchAfterCall dispatch;
        ConfigManager_proxy::exec(cmd, path, params, answer, answerStatus);
    }
    response = answer;
    status = answerStatus;
    if (status != CfgStatus::OK) {
        logger.zqError("Unable to successfully complete Exec command: %s - %s", cmd.c_str(),
                       response.c_str());
        return CfgStatus::FAILED;
    }
    return CfgStatus::OK;
}
