#pragma once

// The daemon's one bus object: com.velmor.video.ConfigManager at DBUS_OBJECT_PATH. It holds
// the configuration document in memory, loads and recovers it (initialize), and hands
// changes, queries and exec commands to the process's sink registry. Every bus method runs
// on the dispatcher thread, one call at a time, with the effective user id raised to root
// only where it touches the device's files and lowered again before the reply.

#include <memory>
#include <string>

#include <dbus-c++/dbus.h>
#include <json/value.h>

#include <ConfigManagerAdaptor.h>

#include "callBack.h"

class ConfigSinkInterfaceManager;
class DispatcherQueue;
class MethodCallFilter;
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
    /// styled JSON object, live values before stored ones, each sink asked once per key;
    /// "null\n" when none was found; the empty text for a request that is not a JSON
    /// object. Throws DBus::Error (LimitsExceeded) for a request of more than 256 sink and
    /// key names, and for a reply that would be larger than twice the largest stored
    /// document; DBus::Error (ReportFailed) when a sink could not make a live value asked
    /// for (a report whose tool failed, ran past its limit or printed past its bound).
    std::string get(const std::string& _tree) override;
    /// Runs the exec command {_cmd: {_path: _params}}: its response text and ExecStatus.
    /// Refused (ExecStatus::Failed) before any check or handler when the word or the path is
    /// empty, or the three texts together are larger than ConfigDocument::MAX_TEXT_BYTES.
    void exec(const std::string& _cmd, const std::string& _path, const std::string& _params,
              std::string& _response, int32_t& _status) override;
    /// The CRC-32 of the regular file `_config` as decimal text; "0" for a file that
    /// cannot be read or is not a regular file.
    std::string checksum(const std::string& _config) override;
    /// Registers the sink `_tree` from the plug-in `_filename` (plug-in folder only); the
    /// stored document is not changed. Runs unprivileged. Throws DBus::Error (PluginInUse)
    /// when a registered sink came from the same plug-in already.
    void registerHandler(const std::string& _tree, const std::string& _filename) override;

    /// At start-up: removes the temp files a killed writer left in the daemon's folders,
    /// completes a reset that was cut short (one that still cannot complete leaves its
    /// mark, and `file` is not taken), then
    /// loads the stored document (after `file`, when not empty, has replaced it), checks it,
    /// registers its sinks anew and, when it is new or may be behind the device's files (a
    /// change or document whose application was cut short, or that it could not take),
    /// applies it to them; recovers from a stored document that cannot
    /// be read or parsed with the factory document, and reboots after restoring one that
    /// could not be read.
    void initialize(const std::string& file);
    /// Reboots the device, as root from any thread; the effective user id is the caller's
    /// again when the reboot command returns.
    void rebootDevice();
    /// Replaces the stored document with the content of `file`, after the mark that the
    /// device's files are to follow it. False, with the stored document untouched, when
    /// `file` cannot be read, names a plug-in the loader refuses, or the mark or the
    /// document could not be written (a pending reset's mark is never written over).
    bool setCurrentConfig(const std::string& file);
    /// Logs that the daemon is alive.
    void heartbeat();
    /// Emits broadcastMessage from any thread: at once on the dispatcher thread, through the
    /// dispatcher loop from any other.
    void broadcast(const std::string& message);
    /// Takes over the reply to the exec call being dispatched (callBack's ReplyLaterHook):
    /// the function returned answers it through the dispatcher loop, from any thread.
    callBack::ExecAnswer replyLater();

private:
    /// Who reboots after the factory document replaced one that could not be read.
    enum class RecoveryReboot {
        Now,           ///< the recovery, at once
        LeftToCaller,  ///< the command that asked for the initialisation, once it is done
    };

    /// A new initialisation (at start-up, or asked for by a command): each recovery may run
    /// once in it again.
    void initializeAnew(const std::string& file, RecoveryReboot reboot);
    /// initialize(), with the reboot after a recovery done as `reboot` says.
    void initialize(const std::string& file, RecoveryReboot reboot);
    /// Removes the temp files that writers killed half-way left in the daemon's own folders.
    void removeStaleTemps();
    /// Initialisation steps after the stored document parsed into m_config.
    void applyLoadedDocument(const std::string& errors);
    /// Whether m_config passes the whole-document schema (logged when not).
    bool documentValid();
    /// Replaces the registered sinks by those m_config names.
    void registerSinks();
    /// Completes the reset of kind `kind` ("default" or "factory") that a start found
    /// marked: the sinks the stored document names (registered, nothing applied) reset
    /// their parts, and the reset goes on as the command runs it, without its reboot.
    void completeReset(const std::string& kind);
    /// The stored document could not be read: the factory document replaces it and the
    /// device reboots (as `reboot` says); once per initialisation.
    void recoverUnreadable(RecoveryReboot reboot);
    /// The stored document does not parse: the factory document replaces it; once per
    /// initialisation.
    void recoverUnparsable(RecoveryReboot reboot);
    /// No stored document could be loaded: the daemon serves without one, with no sinks,
    /// and keeps nothing from an earlier one that a change could write back.
    void serveWithoutDocument();
    /// Applies the network sink's static "systemDns" again.
    void pushStaticDns();
    /// The get reply for one requested sink, added to `reply`; false (nothing added) when
    /// the sink is not registered or has no stored data.
    bool collectValues(const std::string& sink, const Json::Value& request, Json::Value& reply);

    /// Whether each recovery ran in the initialisation under way. Each runs at most once in
    /// one initialisation, the ones it starts itself included, so a factory document that
    /// fails the same way cannot loop; the next initialisation (a reset, an import) may
    /// recover again.
    bool m_retriedUnreadable = false;
    bool m_retriedUnparsable = false;

    ConfigSinkInterfaceManager* m_sinkManager;
    lua_State* m_luaState = nullptr;
    std::string m_configFile;
    Json::Value m_config;
    bool m_configApplied = true;
    std::unique_ptr<DispatcherQueue> m_queue;
    /// Dispatches this object's method calls, so that no message can end the loop.
    std::unique_ptr<MethodCallFilter> m_callFilter;
};

}  // namespace video
}  // namespace velmor
}  // namespace com
