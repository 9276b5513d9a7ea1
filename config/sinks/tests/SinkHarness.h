#pragma once

// Drives one installed sink plug-in the way the daemon does: the plug-in is loaded from the
// plug-in folder into the daemon's registry, changes are routed through the registry's
// processConfig against a document made from the installed factory document, and live
// values are asked through vGetSink. Sandbox only: the sinks write the system's files and
// run its commands (the sandbox's recording fakes).

#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

class ConfigSinkInterfaceManager;
class IConfigSink;

namespace zqtest {

class SinkHarness {
public:
    /// Registers the plug-in `plugin` (a file name in the plug-in folder) as the sink `sink`,
    /// after removing every other sink, and takes the installed factory document.
    SinkHarness(std::string sink, const std::string& plugin);
    ~SinkHarness();
    SinkHarness(const SinkHarness&) = delete;
    SinkHarness& operator=(const SinkHarness&) = delete;

    /// Routes a change whose "data" is the JSON text `data`; the registry's status.
    int change(const std::string& data);
    /// Routes the change `request` as it stands (sink names and "data" members).
    int route(const std::string& request);
    /// Asks the sink for the live value of `member`, given the stored data; the sink's
    /// status.
    int query(const std::string& member, Json::Value& out);

    /// The sink's stored data in the document.
    const Json::Value& stored() const;
    /// Replaces the sink's stored data by the JSON text `data`.
    void setStored(const std::string& data);
    /// The whole document.
    const Json::Value& document() const { return _document; }
    ConfigSinkInterfaceManager& registry() const { return *_registry; }

    /// A sink of its own from the installed plug-in `plugin`, created but not initialised,
    /// for calls the daemon does not make.
    static std::shared_ptr<IConfigSink> create(const std::string& plugin);

    /// Parses a JSON text (a test failure when it does not parse).
    static Json::Value parse(const std::string& text);
    /// Replaces the content of the file at `path` (created when missing; an existing file
    /// keeps its mode).
    static void writeFile(const std::string& path, const std::string& content);
    /// The content of a file, or the empty text when it cannot be read.
    static std::string readFile(const std::string& path);
    /// Whether a file exists.
    static bool exists(const std::string& path);
    /// The command lines the sandbox's fakes recorded since the last clearCommands().
    static std::vector<std::string> commands();
    static void clearCommands();
    /// Makes the fake `name` (ifup, ifdown, chronyc, ...) exit with `status` until
    /// clearFailures().
    static void failCommand(const std::string& name, int status);
    static void clearFailures();

private:
    std::string _sink;
    ConfigSinkInterfaceManager* _registry;
    Json::Value _document;
};

/// Replaces an installed file (a schema, a recording fake) while it lives, then puts the
/// original back.
class ReplacedFile {
public:
    ReplacedFile(std::string path, const std::string& content);
    ~ReplacedFile();
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

private:
    std::string _path;
    std::string _saved;
};

}  // namespace zqtest
