#pragma once

// The sink registry: the loaded sinks under their names (the domain names of the
// configuration document). It routes each member of a change to its sink (schema check,
// apply, audit record, update of the stored document, rewrite of the stored file), asks a
// sink for live values, resets all sinks, runs the whole-document schema check and hands
// exec commands to the command table. One registry per process.

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/value.h>

#include "IConfigSink.h"

class ConfigSinkInterfaceManager {
public:
    /// The registry of the process, created on the first call (which also sets the reset
    /// hook of callBack to this registry's resetConfig).
    static ConfigSinkInterfaceManager* instance();

    ConfigSinkInterfaceManager(const ConfigSinkInterfaceManager&) = delete;
    ConfigSinkInterfaceManager& operator=(const ConfigSinkInterfaceManager&) = delete;

    /// Registers `sink` under `name` and runs its preInitialize (a failure is logged, the
    /// sink stays) and initialize. `plugin` is the handle of the library the sink came from,
    /// when it came from one. RegistryStatus::Failed when the name is taken (the registered
    /// sink stays; `sink` is not touched).
    int addHandler(const std::string& name, std::shared_ptr<IConfigSink> sink,
                   const void* plugin = nullptr);
    /// Whether a registered sink came from the library `plugin`.
    bool usesPlugin(const void* plugin);
    /// RegistryStatus::Failed when `name` is not registered.
    int removeHandler(const std::string& name);
    /// Drops every sink, and the data of the sinks registered at run time; the sinks nobody
    /// else holds are deleted. Done.
    int removeAllHandlers();
    /// Done when `name` is registered, Failed otherwise.
    int isRegisteredSink(const std::string& name);
    /// Logs the number of sinks and each one's name, class name and version.
    void listHandlers();
    /// Resets the sinks in name order; stops at the first that fails (Failed). Done when
    /// each one answered Success or Omitted. The argument is not read.
    int resetConfig(const std::string& unused);
    /// The live value of the virtual property `member` of the sink `sink` into `out`, given
    /// the domain's stored data: the sink's SinkStatus, unchanged. UnknownKey for a sink
    /// that is not registered.
    int vGetSink(Json::Value& stored, const std::string& sink, const std::string& member,
                 Json::Value& out);

    /// Routes each member of `change` (named after a sink, holding the new data under
    /// "data") to its sink. A member the sink applies replaces that sink's stored "data" in
    /// `document` and gets an audit record; an unknown sink, a schema failure and a failed
    /// apply leave that sink's data as it was. A sink that the document has no entry for
    /// (one registered at run time) keeps its data in the registry instead, so the stored
    /// document always names complete sink entries only. Before any sink runs, the mark that
    /// the stored file may be behind the device's files is written (storedFileBehind); when
    /// it cannot be, nothing is applied (Failed). The document is then written to
    /// CURRENT_CONFIG_PATH, whatever the members gave, and the mark removed; when that write
    /// fails, what was applied stays in `document` (the device's files hold it), the next
    /// write stores it, and the mark stays while the device's files may hold more than the
    /// stored file. A change that leaves the document larger than
    /// ConfigDocument::MAX_STORED_BYTES, and larger than it was, is refused as a whole
    /// (PartlyApplied): the sinks it changed apply their data as it was again, and nothing is
    /// written. UpdateStatus: Applied, PartlyApplied, or Failed. Unknown sink names are
    /// logged in one line. A null change applies nothing; a document that is not an object
    /// is neither changed nor written (PartlyApplied for a change with members). While a
    /// reset is pending (StoredDocumentMark::pendingReset) nothing is applied or written and
    /// the mark stays (Failed): the next start or reset completes the reset.
    int processConfig(Json::Value& change, Json::Value& document);
    /// Whether the stored file may lack changes that the device's files hold: a change or a
    /// new document was being applied when the daemon stopped, or a write of the stored file
    /// failed after a change was applied, and none has succeeded since. The mark
    /// (CURRENT_CONFIG_BEHIND_PATH, next to the stored file) outlives the device's run.
    bool storedFileBehind() const;
    /// The data of the sink `name` registered at run time (see processConfig), or null when
    /// it has none.
    const Json::Value* runTimeData(const std::string& name) const;
    /// Checks `text` (the styled document) against MAIN_SCHEMA_PATH: Done when it passes,
    /// Failed otherwise (also for a text that is not JSON). `document` is not read.
    int validateConfig(const std::string& text, const Json::Value& document);
    /// Checks the data of each sink `document` names with the own check (validateConfig) of
    /// the sink registered under that name now, where there is one: Done when each passes;
    /// Failed, with the first sink refused named in `refused`, otherwise.
    int validateSinkData(const Json::Value& document, std::string& refused);

    /// Validates the exec command object against the command schema and runs its handler.
    /// Sets `status` (and returns it): ExecStatus::Done when the handler returned 0,
    /// Failed otherwise; a refused command gets the response "Schema Validation Error".
    int processExec(Json::Value command, std::string& response, int& status);

private:
    ConfigSinkInterfaceManager();

    /// The registered sink of `name`, or null; takes the sink lock.
    std::shared_ptr<IConfigSink> find(const std::string& name);
    /// The data a member replaced, kept until the change is stored.
    struct Replaced {
        std::string name;
        std::shared_ptr<IConfigSink> sink;
        Json::Value previous;
        bool runTime;  ///< the data is the registry's, not the document's
    };

    /// Validates and applies one member; true when it was applied. Adds to `replaced` when
    /// the member changed the sink's data.
    bool routeMember(const std::string& name, const std::shared_ptr<IConfigSink>& sink,
                     const Json::Value& member, Json::Value& working, Json::Value& document,
                     std::vector<Replaced>& replaced);
    /// The size of the styled document with the replaced data back in place.
    static size_t sizeBefore(const Json::Value& document, const std::vector<Replaced>& replaced);
    /// Has each sink apply the data it held before again and puts that data back; true
    /// when every sink applied it.
    bool putBack(const std::vector<Replaced>& replaced, Json::Value& document);

    /// Guards the sink map and serialises the calls into the sinks.
    static std::mutex _sinkMmutex;
    static std::once_flag onceFlag;
    static std::unique_ptr<ConfigSinkInterfaceManager> _instance;

    std::map<std::string, std::shared_ptr<IConfigSink>> m_sinks;
    /// The library each registered sink came from, by name, when it came from one.
    std::map<std::string, const void*> m_plugins;
    /// The stored data of the sinks registered at run time, by name; never written to the
    /// stored document, and gone with the sinks at the next initialisation.
    Json::Value m_runTimeData{Json::objectValue};
};
