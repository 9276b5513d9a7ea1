#pragma once

// Loads sink plug-ins and registers their sinks with the registry. Plug-ins are opened only
// from the daemon's plug-in folder, a build-time constant: any other file, also one that
// reaches outside through a symbolic link or "..", is refused and logged. A library, once
// opened, stays loaded for the life of the process.

#include <string>
#include <vector>

#include "ConfigDocument.h"

class SinkPluginLoader {
public:
    SinkPluginLoader() = delete;

    /// The plug-in folder (the install's lib/corvane).
    static const char* pluginFolder();

    /// Registers the sink `name` of the sink entry (`type`, `file`). A type beginning with
    /// "sh" loads the plug-in `file`, creates its sink and adds it to the registry; one
    /// beginning with "sc" (a script) is only logged; any other type does nothing.
    /// Failures are logged and register nothing.
    static void registerHandler(const char* type, const char* name, const char* file);

    /// The bus method's form: `filename` holding ".lua" names a script, any other a
    /// plug-in. A plug-in whose library a registered sink already came from is refused:
    /// a second sink of it would write the same system files from data of its own. False
    /// for that refusal (logged); true otherwise, the other failures logged as above.
    static bool registerHandlerFromBus(const std::string& tree, const std::string& filename);

    /// Whether two of `entries` that would load a plug-in name the same one, by the same
    /// text or by the same file once links are followed: registering both would give two
    /// sinks one plug-in. `plugin` is then the second entry's file name.
    static bool sharedPlugin(const std::vector<ConfigDocument::SinkEntry>& entries,
                             std::string& plugin);

    /// Whether one of `entries` that would load a plug-in names a file the loader refuses:
    /// one outside the plug-in folder, or one the folder does not hold. `plugin` is then
    /// that entry's file name. A document naming one would leave its domain without a sink.
    static bool foreignPlugin(const std::vector<ConfigDocument::SinkEntry>& entries,
                              std::string& plugin);

    /// For a document taken in: gives every sink entry of `document` that loads a plug-in
    /// the plug-in's real name in the plug-in folder, in place of another name that led
    /// there (a link outside the folder, which its owner may later lead elsewhere, or
    /// ".."), so that the stored document names the plug-in that was checked. False, with
    /// `document` unchanged and `plugin` the entry's file name, when an entry names a file
    /// the loader refuses (foreignPlugin). `renamed` tells whether a name changed.
    static bool takeRealNames(Json::Value& document, std::string& plugin, bool& renamed);

private:
    /// registerHandler(), refusing a library in use when `exclusive`: false for that
    /// refusal only.
    static bool load(const char* type, const char* name, const char* file, bool exclusive);
};
