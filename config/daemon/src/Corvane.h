#pragma once

// The daemon's one bus object: com.velmor.video.ConfigManager at DBUS_OBJECT_PATH. It holds
// the configuration document in memory, loads and recovers it (initialize), and hands
// changes, queries and exec commands to the process's sink registry. Every bus method runs
// on the dispatcher thread, one call at a time, with the effective user id raised to root
// only where it touches the device's files and lowered again before the reply.

#include <atomic>
#include <memory>
#include <string>

#include <dbus-c++/dbus.h>
#include <json/value.h>

#include <ConfigManagerAdaptor.h>

class ConfigSinkInterfaceManager;
class DispatcherQueue;
struct lua_State;

namespace com {
namespace velmor {
namespace video {

class Corvane : public ConfigManager_adaptor,
                public DBus::IntrospectableAdaptor,
                public DBus::ObjectAdaptor {
public:
    /// The text getVersion answers.
    static constexpr const char* VERSION = "2.0.0";

    /// Registers the object on `connection` and the broadcast, initialise and reboot hooks;
    /// `dispatcher` is the loop the calling thread is going to run.
    Corvane(DBus::Connection& connection, DBus::BusDispatcher& dispatcher);
    ~Corvane() override;
    Corvane(const Corvane&) = delete;
    Corvane& operator=(const Corvane&) = delete;

    /// "2.0.0"; runs unprivileged.
    std::string getVersion() override;
    /// Applies a change ({"<sink>": {"data": {...}}, ...}): UpdateStatus::Applied,
    /// PartlyApplied (some member unknown, refused or failed; the others are kept), or
    /// Failed (not JSON, or the stored file could not be written). Broadcasts once the text
    /// parsed.
    int32_t updateConfig(const std::string& _tree) override;
    /// The values of the keys asked for ({"<sink>": {"data": ["key", ...]}, ...}) as one
    /// styled JSON object, live values before stored ones; "null\n" when none was found;
    /// the empty text for a request that is not a JSON object.
    std::string get(const std::string& _tree) override;
    /// Runs the exec command {_cmd: {_path: _params}}: its response text and ExecStatus.
    void exec(const std::string& _cmd, const std::string& _path, const std::string& _params,
              std::string& _response, int32_t& _status) override;
    /// The CRC-32 of the regular file `_config` as decimal text; "0" for a file that
    /// cannot be read or is not a regular file.
    std::string checksum(const std::string& _config) override;
    /// Registers the sink `_tree` from the plug-in `_filename` (plug-in folder only); the
    /// stored document is not changed. Runs unprivileged.
    void registerHandler(const std::string& _tree, const std::string& _filename) override;

    /// At start-up: removes the temp files a killed writer left in the daemon's folders, then
    /// loads the stored document (after `file`, when not empty, has replaced it), checks it,
    /// registers its sinks anew and, when it is new, applies it to them; recovers from a
    /// stored document that cannot be read or parsed with the factory document, and reboots
    /// after restoring one that could not be read.
    void initialize(const std::string& file);
    /// Reboots the device, as root from any thread; the effective user id is the caller's
    /// again when the reboot command returns.
    void rebootDevice();
    /// Replaces the stored document with the content of `file`. False, with the stored
    /// document untouched, when `file` cannot be read or the document not written.
    bool setCurrentConfig(const std::string& file);
    /// Logs that the daemon is alive.
    void heartbeat();
    /// Emits broadcastMessage from any thread: at once on the dispatcher thread, through the
    /// dispatcher loop from any other.
    void broadcast(const std::string& message);

private:
    /// Who reboots after the factory document replaced one that could not be read.
    enum class RecoveryReboot {
        Now,           ///< the recovery, at once
        LeftToCaller,  ///< the command that asked for the initialisation, once it is done
    };

    /// initialize(), with the reboot after a recovery done as `reboot` says.
    void initialize(const std::string& file, RecoveryReboot reboot);
    /// Removes the temp files that writers killed half-way left in the daemon's own folders.
    void removeStaleTemps();
    /// Initialisation steps after the stored document parsed into m_config.
    void applyLoadedDocument(const std::string& errors);
    /// The stored document could not be read: the factory document replaces it and the
    /// device reboots (as `reboot` says); once per process.
    void recoverUnreadable(RecoveryReboot reboot);
    /// The stored document does not parse: the factory document replaces it; once per
    /// process.
    void recoverUnparsable();
    /// Applies the network sink's static "systemDns" again.
    void pushStaticDns();
    /// The get reply for one requested sink, added to `reply`; false (nothing added) when
    /// the sink is not registered or has no stored data.
    bool collectValues(const std::string& sink, const Json::Value& request, Json::Value& reply);

    /// Each recovery runs at most once in the life of the process.
    static std::atomic<bool> retryInit;
    static std::atomic<bool> fallbackInit;

    ConfigSinkInterfaceManager* m_sinkManager;
    lua_State* m_luaState = nullptr;
    std::string m_configFile;
    Json::Value m_config;
    bool m_configApplied = true;
    std::unique_ptr<DispatcherQueue> m_queue;
};

}  // namespace video
}  // namespace velmor
}  // namespace com
