#pragma once

// Drives an installed sink plug-in the way the daemon does: loaded from the plug-in folder
// and registered in the process's sink registry, with its stored data in an in-memory
// configuration document. Sandbox tests only; the test program carries the daemon core
// (zq_link_corvane_core).

#include <dlfcn.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <json/json.h>

#include "ConfigDocument.h"
#include "ConfigSinkInterfaceManager.h"
#include "DaemonStatus.h"
#include "IConfigSink.h"
#include "SinkPluginLoader.h"

namespace zqtest {

/// The command lines the sandbox's recording fakes (systemctl, reboot, ...) wrote.
inline std::vector<std::string> fakeCommands() {
    std::vector<std::string> lines;
    std::ifstream log("/run/fake-commands.log");
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
}

/// Empties the record of the recording fakes.
inline void clearFakeCommands() {
    std::ofstream("/run/fake-commands.log", std::ios::trunc);
}

/// The whole content of the file at `path`, or nothing when it cannot be read.
inline std::optional<std::string> fileContent(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

/// Permission bits of the file at `path`, or -1 when it does not exist.
inline int fileMode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

/// Parses a JSON text written in a test; throws when it does not parse.
inline Json::Value json(const std::string& text) {
    Json::Value value;
    std::string errors;
    if (!ConfigDocument::parse(text, value, errors)) throw std::runtime_error(errors);
    return value;
}

/// One sink plug-in (or a few) registered as the daemon registers them, with their stored
/// data in one in-memory document.
class InstalledSink {
public:
    /// Registers the plug-in file `plugin` of the plug-in folder under the sink name
    /// `name`, with `data` as its stored data. Every other sink is dropped first.
    InstalledSink(const std::string& name, const std::string& plugin, const Json::Value& data)
        : _name(name) {
        _registry->removeAllHandlers();
        _document[ConfigDocument::KEY_VERSION] = "1.0";
        add(name, plugin, data);
    }
    ~InstalledSink() { _registry->removeAllHandlers(); }
    InstalledSink(const InstalledSink&) = delete;
    InstalledSink& operator=(const InstalledSink&) = delete;

    /// Registers a further plug-in beside the first one, in the same document.
    void add(const std::string& name, const std::string& plugin, const Json::Value& data) {
        const std::string path = std::string(SinkPluginLoader::pluginFolder()) + "/" + plugin;
        SinkPluginLoader::registerHandler("shared", name.c_str(), path.c_str());
        if (_registry->isRegisteredSink(name) != RegistryStatus::Done)
            throw std::runtime_error("the plug-in " + path + " was not registered");
        Json::Value& entry =
            _document[ConfigDocument::KEY_CONFIG_MANAGER][ConfigDocument::KEY_SINKS][name];
        entry[ConfigDocument::KEY_FILENAME] = path;
        entry[ConfigDocument::KEY_TYPE] = "shared";
        entry[ConfigDocument::KEY_DATA] = data;
    }

    /// Routes a change whose "data" is `data` through the registry, as updateConfig does
    /// (schema check, apply, stored document, current.json); the UpdateStatus.
    int change(const Json::Value& data) { return change(_name, data); }
    /// The same for the sink `name`.
    int change(const std::string& name, const Json::Value& data) {
        Json::Value request(Json::objectValue);
        request[name][ConfigDocument::KEY_DATA] = data;
        return _registry->processConfig(request, _document);
    }

    /// The first sink's stored data in the document.
    const Json::Value& stored() const { return stored(_name); }
    /// The stored data of the sink `name`.
    const Json::Value& stored(const std::string& name) const {
        return *ConfigDocument::sinkData(_document, name);
    }
    /// The whole in-memory document.
    Json::Value& document() { return _document; }

    /// A live value through the registry, given the stored data; the SinkStatus.
    int vGet(const std::string& member, Json::Value& out) {
        Json::Value data = stored();
        return _registry->vGetSink(data, _name, member, out);
    }
    /// Resets every registered sink, as the reset command does.
    int reset() { return _registry->resetConfig(""); }

    /// A second sink of the first plug-in, initialised but not registered, for calling its
    /// operations directly (a change then skips the schema check, as with an edited
    /// schema file).
    std::unique_ptr<IConfigSink> direct() const {
        const Json::Value& entry =
            _document[ConfigDocument::KEY_CONFIG_MANAGER][ConfigDocument::KEY_SINKS][_name];
        void* library =
            dlopen(entry[ConfigDocument::KEY_FILENAME].asCString(), RTLD_NOW | RTLD_NOLOAD);
        if (!library) throw std::runtime_error("the plug-in is not loaded");
        auto factory =
            reinterpret_cast<CreateSinkFunction>(dlsym(library, CONFIG_SINK_FACTORY_SYMBOL));
        std::unique_ptr<IConfigSink> sink(factory());
        sink->initialize();
        return sink;
    }

private:
    std::string _name;
    ConfigSinkInterfaceManager* _registry = ConfigSinkInterfaceManager::instance();
    Json::Value _document;
};

}  // namespace zqtest
