#pragma once

// Drives installed sink plug-ins the way the daemon does: each plug-in is loaded from the
// plug-in folder into the daemon's registry, changes are routed through the registry's
// processConfig against a document made from the installed factory document, and live
// values are asked through vGetSink. Sandbox only: the sinks write the system's files and
// run its commands (the sandbox's recording fakes, FakeCommands.h).

#include <memory>
#include <string>

#include <json/value.h>

class ConfigSinkInterfaceManager;
class IConfigSink;

namespace zqtest {

class SinkHarness {
public:
    /// Registers the plug-in `plugin` (a file name in the plug-in folder) as the sink `sink`,
    /// after removing every other sink, and takes the installed factory document.
    SinkHarness(std::string sink, std::string plugin);
    /// The same, with `data` as the sink's stored data.
    SinkHarness(std::string sink, std::string plugin, const Json::Value& data);
    /// Removes every sink from the registry.
    ~SinkHarness();
    SinkHarness(const SinkHarness&) = delete;
    SinkHarness& operator=(const SinkHarness&) = delete;

    /// Registers a further plug-in beside the first one, in the same document, with `data`
    /// as its stored data.
    void add(const std::string& sink, const std::string& plugin, const Json::Value& data);

    /// Routes a change whose "data" is `data` to the first sink, as updateConfig does
    /// (schema check, apply, stored document, current.json); the UpdateStatus.
    int change(const Json::Value& data);
    /// The same with the data written as JSON text.
    int change(const std::string& data);
    int change(const char* data) { return change(std::string(data)); }
    /// The same for the sink `sink`.
    int change(const std::string& sink, const Json::Value& data);
    /// Asks the first sink for the live value of `member`, given its stored data in the
    /// document; the SinkStatus.
    int vGet(const std::string& member, Json::Value& out);
    /// Resets every registered sink, as the reset command does; the RegistryStatus.
    int reset();

    /// The first sink's stored data in the document (null when it has none).
    const Json::Value& stored() const { return stored(_sink); }
    /// The stored data of the sink `sink`.
    const Json::Value& stored(const std::string& sink) const;
    /// Replaces the first sink's stored data by the JSON text `data`.
    void setStored(const std::string& data);
    /// The whole document.
    const Json::Value& document() const { return _document; }

    /// A sink of its own from the first plug-in, initialised but not registered, for
    /// calling its operations directly (a change then skips the schema check, as with an
    /// edited schema file).
    std::unique_ptr<IConfigSink> direct() const;
    /// A sink of its own from the installed plug-in `plugin`, created but not initialised,
    /// for calls the daemon does not make.
    static std::unique_ptr<IConfigSink> create(const std::string& plugin);

private:
    std::string _sink;
    std::string _plugin;
    ConfigSinkInterfaceManager* _registry;
    Json::Value _document;
};

}  // namespace zqtest
