/*
 * Loads sink plug-ins from one folder and checks the plug-in files that sink entries name. load()
 * resolves the path, opens the library, has its factory create a sink and hands both to
 * ConfigSinkInterfaceManager. registerHandler() and registerHandlerFromBus() both lead there, but
 * only the second asks for exclusive use and returns the result. sharedPlugin(), foreignPlugin()
 * and takeRealNames() load nothing; they examine entries, and the last also rewrites the document.
 * inPluginFolder() is the location test behind loading and the latter two checks.
 */
#include "SinkPluginLoader.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "ConfigSinkInterfaceManager.h"
#include "IConfigSink.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("Corvane");

// Empty when realpath() fails, for instance because the file does not exist; errno then holds the
// reason.
std::string canonical(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// "/lib/x.so" gives "/lib" and "/x.so" gives "/". The path must contain a slash; the callers here
// pass absolute paths only.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether `file`, once every link and ".." is resolved, lies directly in the plug-in
// folder; `resolved` is then its canonical path, or empty when no such file is there (errno
// telling why).
bool inPluginFolder(const std::string& file, std::string& resolved) {
    // A relative path would depend on the working directory. It leaves `where` empty, which never
    // equals a non-empty home, so it is refused.
    const bool absolute = !file.empty() && file[0] == '/';
    resolved = absolute ? canonical(file) : "";
    // Kept because the realpath() calls below may overwrite the reason why the file itself did not
    // resolve.
    const int error = errno;
    const std::string home = canonical(SinkPluginLoader::pluginFolder());
    // For a file that does not resolve, its parent folder is compared instead. A missing file in
    // the plug-in folder thus gives true with `resolved` empty, and callers can tell it from a
    // file that lies elsewhere.
    const std::string where = !absolute         ? ""
                              : resolved.empty() ? canonical(folderOf(file))
                                                 : folderOf(resolved);
    errno = error;
    return !home.empty() && where == home;
}

// The canonical path of `file` when, once every link and ".." is resolved, it lies
// directly in the plug-in folder; empty, with the reason logged, otherwise.
std::string resolveInPluginFolder(const std::string& file) {
    std::string resolved;
    if (!inPluginFolder(file, resolved)) {
        logger.zqError("Refusing to load %s: sink plug-ins are loaded only from %s",
                       file.c_str(), SinkPluginLoader::pluginFolder());
        return "";
    }
    // Read before logging, which may change errno.
    const int error = errno;
    if (resolved.empty()) {
        logger.zqInfo("Attempting %s", file.c_str());
        logger.zqError("Failed to load %s. Error: %s", file.c_str(), strerror(error));
    }
    return resolved;
}

// Whether a sink entry of `type` loads a plug-in (a script entry does not).
bool loadsPlugin(const std::string& type) {
    // Only the first two letters count: "shared" loads a plug-in, "script" and "s" do not.
    return type.compare(0, 2, "sh") == 0;
}

}  // namespace

const char* SinkPluginLoader::pluginFolder() {
    return CORVANE_PLUGIN_DIR;
}

void SinkPluginLoader::registerHandler(const char* type, const char* name, const char* file) {
    load(type, name, file, false);
}

// False means only that an exclusive request met a plug-in already in use. Other failures, such as
// a file that cannot be opened or has no factory, are logged and still give true.
bool SinkPluginLoader::load(const char* type, const char* name, const char* file, bool exclusive) {
    const std::string kind = type ? type : "";
    const std::string sinkName = name ? name : "";
    const std::string path = file ? file : "";
    logger.zqDebug("Corvane::registerHandler %s", path.c_str());
    if (kind.compare(0, 2, "sc") == 0) {
        logger.zqInfo("Adding new script for %s", sinkName.c_str());
        return true;
    }
    if (!loadsPlugin(kind)) return true;

    const std::string resolved = resolveInPluginFolder(path);
    if (resolved.empty()) return true;
    // The resolved path is opened, not the one passed in. RTLD_NOW binds the library's undefined
    // functions here, so a missing one fails this call and not a later one.
    void* library = dlopen(resolved.c_str(), RTLD_NOW);
    logger.zqInfo("Attempting %s", path.c_str());
    if (!library) {
        // dlerror() clears the error as it returns it, so it is called once and its result kept.
        const char* error = dlerror();
        logger.zqError("Failed to load %s. Error: %s", path.c_str(), error ? error : "");
        return true;
    }
    ConfigSinkInterfaceManager* registry = ConfigSinkInterfaceManager::instance();
    // dlopen() returns the same handle for a library that is already loaded, so the handle
    // identifies the plug-in however its path was written.
    if (exclusive && registry->usesPlugin(library)) {
        logger.zqError("Refusing to register %s: %s serves a registered sink already",
                       sinkName.c_str(), path.c_str());
        return false;
    }
    // The library stays loaded for good: sinks of it may be created again later.
    void* symbol = dlsym(library, CONFIG_SINK_FACTORY_SYMBOL);
    if (!symbol) {
        logger.zqInfo("No constructor found ");
        return true;
    }
    const auto factory = reinterpret_cast<CreateSinkFunction>(symbol);
    std::shared_ptr<IConfigSink> sink(factory());
    if (!sink) {
        logger.zqError("No sink was created by %s", path.c_str());
        return true;
    }
    registry->addHandler(sinkName, sink, library);
    logger.zqInfo("New sharedlib for %s: %s Name: %s", sinkName.c_str(), path.c_str(),
                  sink->getName());
    return true;
}

// Finds two entries that use one plug-in, either by equal names or by equal device and inode
// numbers. If b.so is a link to a.so and both are listed in that order, `plugin` becomes the name
// of b.so, the later entry.
bool SinkPluginLoader::sharedPlugin(const std::vector<ConfigDocument::SinkEntry>& entries,
                                    std::string& plugin) {
    std::set<std::string> names;
    std::set<std::pair<dev_t, ino_t>> files;
    for (const ConfigDocument::SinkEntry& entry : entries) {
        if (!loadsPlugin(entry.type)) continue;
        struct stat st;
        // The inode is recorded only when stat() succeeds; files that cannot be examined are
        // compared by name alone.
        const bool sameFile =
            stat(entry.filename.c_str(), &st) == 0 && !files.insert({st.st_dev, st.st_ino}).second;
        if (!names.insert(entry.filename).second || sameFile) {
            plugin = entry.filename;
            return true;
        }
    }
    return false;
}

// Stops at the first plug-in entry that lies outside the folder or does not resolve, and names it
// in `plugin`.
bool SinkPluginLoader::foreignPlugin(const std::vector<ConfigDocument::SinkEntry>& entries,
                                     std::string& plugin) {
    for (const ConfigDocument::SinkEntry& entry : entries) {
        std::string resolved;
        if (loadsPlugin(entry.type) &&
            (!inPluginFolder(entry.filename, resolved) || resolved.empty())) {
            plugin = entry.filename;
            return true;
        }
    }
    return false;
}

bool SinkPluginLoader::takeRealNames(Json::Value& document, std::string& plugin, bool& renamed) {
    renamed = false;
    std::vector<std::pair<std::string, std::string>> real;  // sink name, real name
    for (const ConfigDocument::SinkEntry& entry : ConfigDocument::sinkEntries(document)) {
        if (!loadsPlugin(entry.type)) continue;
        std::string resolved;
        if (!inPluginFolder(entry.filename, resolved) || resolved.empty()) {
            plugin = entry.filename;
            return false;
        }
        // Only names that differ from their canonical path are collected, so a document that
        // already has real names is left untouched and `renamed` stays false.
        if (resolved != entry.filename) real.emplace_back(entry.name, resolved);
    }
    // Every entry was checked: the names change together or not at all.
    for (const auto& entry : real) {
        document[ConfigDocument::KEY_CONFIG_MANAGER][ConfigDocument::KEY_SINKS][entry.first]
                [ConfigDocument::KEY_FILENAME] = entry.second;
        logger.zqInfo("The sink %s names its plug-in %s", entry.first.c_str(), entry.second.c_str());
    }
    renamed = !real.empty();
    return true;
}

bool SinkPluginLoader::registerHandlerFromBus(const std::string& tree,
                                              const std::string& filename) {
    logger.zqDebug("Corvane::registerHandler (DBUS)");
    // ".lua" anywhere in the name selects "script", and load() then returns true without opening a
    // library. Every other name is treated as a shared library.
    const char* type = filename.find(".lua") != std::string::npos ? "script" : "shared";
    logger.zqInfo("Registering %s on %s : %s behalf of CAPI client", type, tree.c_str(),
                  filename.c_str());
    return load(type, tree.c_str(), filename.c_str(), true);
}
