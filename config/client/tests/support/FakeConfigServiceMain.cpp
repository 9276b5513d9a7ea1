// A stand-in for the configuration daemon on the system bus, for the client library's
// tests. It owns com.velmor.video.ConfigManager, serves its object from the same generated
// adaptor as the daemon, and:
//
//   - writes every request it receives to standard output, one JSON array a line, before
//     it answers: ["getVersion"], ["updateConfig", tree], ["get", tree],
//     ["exec", cmd, path, params], ["checksum", file], ["registerHandler", tree, file];
//   - keeps a document {sink: {key: value}}: "get" answers the asked keys the document
//     holds (styled JSON, as the daemon does), and "updateConfig" with status 0 merges each
//     sink's "data" members into it;
//   - takes its orders from standard input, one JSON array a line:
//       ["document", {...}]        replace the document
//       ["status", n]              status of later updateConfig calls (0 merges)
//       ["getReply", text|null]    fixed reply of later get calls (null: from the document)
//       ["exec", response, n]      reply of later exec calls
//       ["checksum", text]         reply of later checksum calls
//       ["fail", method, count]    the next count calls of method answer a bus error
//       ["deny", method, count]    the next count calls of method answer AccessDenied
//       ["broadcast", text]        emit broadcastMessage(text)
//       ["sync", id]               answer ["synced", id] once the orders before it are done
//
// It prints ["ready"] once it owns the name, and leaves when its standard input ends.

#include <dbus-c++/dbus.h>
#include <dbus/dbus.h>
#include <json/json.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "ConfigConstants.h"
#include "ConfigManagerAdaptor.h"

namespace {

const char* const kVersion = "2.0.0";
const char* const kFailedError = "org.freedesktop.DBus.Error.Failed";
const char* const kAccessDenied = "org.freedesktop.DBus.Error.AccessDenied";

std::mutex g_outputLock;

void emit(const Json::Value& record) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    const std::string line = Json::writeString(builder, record);
    std::lock_guard<std::mutex> guard(g_outputLock);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

Json::Value record(std::initializer_list<std::string> items) {
    Json::Value line(Json::arrayValue);
    for (const std::string& item : items) line.append(item);
    return line;
}

bool parseJson(const std::string& text, Json::Value& out) {
    Json::CharReaderBuilder builder;
    std::istringstream stream(text);
    std::string errors;
    return Json::parseFromStream(builder, stream, &out, &errors);
}

class FakeConfigService : public com::velmor::video::ConfigManager_adaptor,
                          public DBus::IntrospectableAdaptor,
                          public DBus::ObjectAdaptor {
public:
    explicit FakeConfigService(DBus::Connection& connection)
        : DBus::ObjectAdaptor(connection, DBUS_OBJECT_PATH),
          _document(Json::objectValue),
          _status(0),
          _execStatus(0),
          _checksum("12345") {}

    std::string getVersion() override {
        emit(record({"getVersion"}));
        failIfOrdered("getVersion");
        return kVersion;
    }

    int32_t updateConfig(const std::string& tree) override {
        emit(record({"updateConfig", tree}));
        failIfOrdered("updateConfig");
        std::lock_guard<std::mutex> guard(_lock);
        Json::Value change;
        if (!parseJson(tree, change)) return -1;
        if (_status != 0) return _status;
        for (const std::string& sink : change.isObject() ? change.getMemberNames()
                                                         : std::vector<std::string>()) {
            const Json::Value& data = change[sink]["data"];
            if (!data.isObject()) continue;
            for (const std::string& key : data.getMemberNames()) _document[sink][key] = data[key];
        }
        return 0;
    }

    std::string get(const std::string& tree) override {
        emit(record({"get", tree}));
        failIfOrdered("get");
        std::lock_guard<std::mutex> guard(_lock);
        if (!_getReply.isNull()) return _getReply.asString();
        Json::Value query;
        Json::Value answer(Json::objectValue);
        if (parseJson(tree, query) && query.isObject()) {
            for (const std::string& sink : query.getMemberNames()) {
                const Json::Value& keys = query[sink]["data"];
                const Json::Value& stored = _document[sink];
                for (const Json::Value& key : keys) {
                    if (key.isString() && stored.isMember(key.asString())) {
                        answer[key.asString()] = stored[key.asString()];
                    }
                }
            }
        }
        Json::StreamWriterBuilder builder;
        return Json::writeString(builder, answer);
    }

    void exec(const std::string& cmd, const std::string& path, const std::string& params,
              std::string& response, int32_t& status) override {
        emit(record({"exec", cmd, path, params}));
        failIfOrdered("exec");
        std::lock_guard<std::mutex> guard(_lock);
        response = _execResponse;
        status = _execStatus;
    }

    std::string checksum(const std::string& config) override {
        emit(record({"checksum", config}));
        failIfOrdered("checksum");
        std::lock_guard<std::mutex> guard(_lock);
        return _checksum;
    }

    void registerHandler(const std::string& tree, const std::string& filename) override {
        emit(record({"registerHandler", tree, filename}));
        failIfOrdered("registerHandler");
    }

    // One order of standard input; false for a line it cannot read.
    bool order(const Json::Value& line) {
        if (!line.isArray() || line.empty() || !line[0].isString()) return false;
        const std::string word = line[0].asString();
        std::lock_guard<std::mutex> guard(_lock);
        if (word == "document") {
            _document = line[1];
        } else if (word == "status") {
            _status = line[1].asInt();
        } else if (word == "getReply") {
            _getReply = line[1];
        } else if (word == "exec") {
            _execResponse = line[1].asString();
            _execStatus = line[2].asInt();
        } else if (word == "checksum") {
            _checksum = line[1].asString();
        } else if (word == "fail") {
            _failures[line[1].asString()] = {line[2].asInt(), kFailedError};
        } else if (word == "deny") {
            _failures[line[1].asString()] = {line[2].asInt(), kAccessDenied};
        } else if (word == "broadcast") {
            broadcastMessage(line[1].asString());
        } else if (word == "sync") {
            Json::Value synced(Json::arrayValue);
            synced.append("synced");
            synced.append(line[1]);
            emit(synced);
        } else {
            return false;
        }
        return true;
    }

private:
    void failIfOrdered(const std::string& method) {
        std::lock_guard<std::mutex> guard(_lock);
        auto failure = _failures.find(method);
        if (failure == _failures.end() || failure->second.first <= 0) return;
        --failure->second.first;
        throw DBus::Error(failure->second.second, "failure ordered by the test");
    }

    std::mutex _lock;
    Json::Value _document;
    int _status;
    Json::Value _getReply;
    std::string _execResponse;
    int _execStatus;
    std::string _checksum;
    std::map<std::string, std::pair<int, const char*>> _failures;  ///< count, error name
};

// Whether this connection is the primary owner of the daemon's name: a name request that
// the policy refuses throws, one that another owner holds only fails to take effect.
bool ownsServiceName(DBus::Connection& connection) {
    try {
        connection.request_name(DBUS_SERVICE_NAME.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE);
        DBus::CallMessage call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "GetNameOwner");
        DBus::MessageIter writer = call.writer();
        writer << DBUS_SERVICE_NAME;
        DBus::Message reply = connection.send_blocking(call);
        std::string owner;
        DBus::MessageIter reader = reply.reader();
        reader >> owner;
        return owner == connection.unique_name();
    } catch (const DBus::Error& e) {
        std::fprintf(stderr, "fake service: %s\n", e.what());
        return false;
    }
}

}  // namespace

int main() {
    DBus::BusDispatcher dispatcher;
    DBus::default_dispatcher = &dispatcher;
    DBus::_init_threading();
    DBus::Connection connection = DBus::Connection::SystemBus();
    if (!ownsServiceName(connection)) {
        std::fprintf(stderr, "fake service: %s is not ours\n", DBUS_SERVICE_NAME.c_str());
        return 1;
    }
    FakeConfigService service(connection);
    emit(record({"ready"}));

    std::thread orders([&] {
        std::string line;
        while (std::getline(std::cin, line)) {
            Json::Value parsed;
            if (!parseJson(line, parsed) || !service.order(parsed)) {
                std::fprintf(stderr, "fake service: cannot follow the order %s\n", line.c_str());
            }
        }
        // The end of the orders ends the fake at once: a BusDispatcher's leave() from this
        // thread does not wake a loop already waiting in poll(), which would hold the test
        // for the loop's ten-second time-out.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(0);
    });
    orders.detach();
    dispatcher.enter();
    return 0;
}
