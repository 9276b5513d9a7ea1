#include "FAPI.h"

#include <unistd.h>

#include <algorithm>
#include <exception>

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

}  // namespace

FAPI::FAPI(DBus::Connection& connection)
    : DBus::ObjectProxy(connection, DBUS_OBJECT_PATH, DBUS_SERVICE_NAME.c_str()),
      _callback(nullptr) {
    checkAvailability(0);
}

FAPI::~FAPI() = default;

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

void FAPI::checkAvailability(int attempts) {
    for (;;) {
        try {
            const DispatchAfterCall dispatch;
            ConfigManager_proxy::getVersion();
            return;
        } catch (const std::exception&) {
            if (attempts == 0) {
                sleep(1);
            } else if (attempts <= 1) {
                return;
            } else {
                --attempts;
            }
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
