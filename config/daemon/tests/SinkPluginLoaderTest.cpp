// Loading sink plug-ins as installed: only files in the plug-in folder are opened.

#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ConfigSinkInterfaceManager.h"
#include "DaemonStatus.h"
#include "LogCapture.h"
#include "SinkPluginLoader.h"
#include "ZqLogger.h"

namespace {

using zqtest::LogCapture;

// Registers plug-ins from the installed folder, from elsewhere and from files that are no
// plug-ins, and reads the outcome from the registry and the log, since the registering calls give
// the tests no result. The last step of the way in, takeRealNames, is tested on a document without
// registering anything. The registry is shared by the whole process, so the fixture empties it
// before and after each test. Some tests have to place files in the real plug-in folder and list
// them for removal.
const std::string kFolder = SinkPluginLoader::pluginFolder();
const std::string kPlugin = kFolder + "/libzqtestsink.so";

class Loader : public testing::Test {
protected:
    void SetUp() override {
        registry = ConfigSinkInterfaceManager::instance();
        registry->removeAllHandlers();
    }
    void TearDown() override {
        registry->removeAllHandlers();
        // The sinks are removed before the files. For a symbolic link only the link is removed,
        // not the library it leads to.
        for (const std::string& file : created) std::filesystem::remove(file);
    }

    bool registered(const std::string& name) {
        return registry->isRegisteredSink(name) == RegistryStatus::Done;
    }
    // The message repeats the name as it was passed in, not the path it resolves to.
    std::string refusal(const std::string& file) {
        return "Refusing to load " + file + ": sink plug-ins are loaded only from " + kFolder;
    }

    ConfigSinkInterfaceManager* registry = nullptr;
    // Paths a test has made. TearDown removes them even when the test ends early on a failed
    // assertion.
    std::vector<std::string> created;
};

TEST_F(Loader, APluginFromThePluginFolderIsLoadedAndRegistered) {
    LogCapture log("Corvane");
    SinkPluginLoader::registerHandler("shared", "test", kPlugin.c_str());
    EXPECT_TRUE(registered("test"));
    // The complete list is compared in order, so an additional or missing line fails as well.
    EXPECT_EQ(LogCapture::texts(),
              (std::vector<std::string>{"Corvane::registerHandler " + kPlugin,
                                        "Attempting " + kPlugin,
                                        "New sharedlib for test: " + kPlugin +
                                            " Name: TestConfigSink"}));
}

TEST_F(Loader, FilesOutsideThePluginFolderAreRefused) {
    const std::string link = kFolder + "/libzqlinked.so";
    // The link lies in the plug-in folder but leads out of it, so checking only the folder part of
    // the name would let it through.
    std::filesystem::create_symlink(ZQ_TEST_SINK_BUILD_COPY, link);
    created.push_back(link);
    // Besides the link these are a full path elsewhere, a bare name that the dynamic linker would
    // otherwise search for, a way out through "..", a way through a folder that does not exist,
    // and an empty name.
    const std::vector<std::string> refused = {
        ZQ_TEST_SINK_BUILD_COPY,
        "libzqtestsink.so",
        link,
        kFolder + "/../libvindle.so.2",
        kFolder + "/../corvane-missing/libzqtestsink.so",
        "",
    };
    for (const std::string& file : refused) {
        SCOPED_TRACE(file);
        LogCapture log("Corvane");
        SinkPluginLoader::registerHandler("shared", "test", file.c_str());
        EXPECT_FALSE(registered("test"));
        EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR, refusal(file)));
    }
    // Having ".." in the name is no reason for refusal: this path leads back into the folder and
    // is accepted, so what counts is where the name ends up.
    SinkPluginLoader::registerHandler("shared", "test", (kFolder + "/../corvane/libzqtestsink.so").c_str());
    EXPECT_TRUE(registered("test"));
}

TEST_F(Loader, FilesThatAreNoPluginRegisterNothing) {
    const std::string text = kFolder + "/notalibrary.so";
    std::ofstream(text) << "plain text";
    const std::string noFactory = kFolder + "/libnofactory.so";
    // A real shared library without a factory, and none this process holds already.
    std::filesystem::copy_file(ZQ_PLAIN_LIBRARY, noFactory,
                               std::filesystem::copy_options::overwrite_existing);
    created = {text, noFactory};

    LogCapture log("Corvane");
    SinkPluginLoader::registerHandler("shared", "a", (kFolder + "/libmissing.so").c_str());
    EXPECT_TRUE(LogCapture::contains(
        ZQ_LOG_ERROR, "Failed to load " + kFolder + "/libmissing.so. Error: No such file or directory"));
    SinkPluginLoader::registerHandler("shared", "b", text.c_str());
    bool reported = false;
    // The reason after the prefix comes from the system's loader and can differ between systems,
    // so only the start of the line is compared. A result of 0 from rfind at position 0 means
    // "starts with".
    for (const std::string& line : LogCapture::texts())
        reported |= line.rfind("Failed to load " + text + ". Error: ", 0) == 0;
    EXPECT_TRUE(reported);
    SinkPluginLoader::registerHandler("shared", "c", noFactory.c_str());
    // This library opens without trouble and only lacks the factory, so the outcome is logged as
    // information and not as a load error.
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_INFO, "No constructor found "));
    EXPECT_FALSE(registered("a"));
    EXPECT_FALSE(registered("b"));
    EXPECT_FALSE(registered("c"));
}

TEST_F(Loader, ADocumentTakenInNamesEachPluginByItsRealNameInTheFolder) {
    // Names that lead into the folder from elsewhere (a link outside it, a way through
    // "..") become the plug-in's own; a name the loader refuses leaves the document as it
    // was. A script entry keeps whatever it names.
    const std::filesystem::path outside = std::filesystem::temp_directory_path() / "zq-loader-link.so";
    // Creating a symbolic link fails if the name is already taken, for instance by an interrupted
    // earlier run.
    std::filesystem::remove(outside);
    std::filesystem::create_symlink(kPlugin, outside);
    created.push_back(outside);
    const std::string canonical = std::filesystem::canonical(kPlugin).string();
    struct Case {
        std::string filename;
        bool taken;
    };
    for (const Case& c : {Case{outside.string(), true}, Case{kFolder + "/../corvane/libzqtestsink.so", true},
                          Case{canonical, true}, Case{ZQ_TEST_SINK_BUILD_COPY, false}}) {
        SCOPED_TRACE(c.filename);
        Json::Value document;
        document["configManager"]["sinks"]["test"]["type"] = "shared";
        document["configManager"]["sinks"]["test"]["filename"] = c.filename;
        document["configManager"]["sinks"]["lua"]["type"] = "script";
        // The script entry names the same link that is rewritten for "test" in the first case, so
        // leaving it unchanged shows that the type decides, not the name.
        document["configManager"]["sinks"]["lua"]["filename"] = outside.string();
        const Json::Value before = document;
        std::string plugin;
        bool renamed = false;
        EXPECT_EQ(SinkPluginLoader::takeRealNames(document, plugin, renamed), c.taken);
        Json::Value expected = before;
        if (c.taken) expected["configManager"]["sinks"]["test"]["filename"] = canonical;
        EXPECT_EQ(document, expected);
        // A name that is already the real one is accepted but not reported as renamed: for the
        // canonical path, taken is true and renamed is false.
        EXPECT_EQ(renamed, c.taken && c.filename != canonical);
        // On refusal the second argument names the file that was turned down.
        if (!c.taken) { EXPECT_EQ(plugin, c.filename); }
    }
}

TEST_F(Loader, TheTypeIsJudgedByItsFirstTwoLetters) {
    // "sh" at the start loads a library, so "shell" does too. "sc" means a script, which includes
    // "scheme". Other types, the empty one and a lone "s" do neither.
    const std::vector<std::pair<std::string, bool>> loads = {
        {"shared", true}, {"sh", true}, {"shell", true}, {"script", false},
        {"scheme", false}, {"lib", false}, {"", false}, {"s", false}};
    for (const auto& c : loads) {
        SCOPED_TRACE(c.first);
        LogCapture log("Corvane");
        SinkPluginLoader::registerHandler(c.first.c_str(), "test", kPlugin.c_str());
        EXPECT_EQ(registered("test"), c.second);
        const bool script = c.first.rfind("sc", 0) == 0;
        EXPECT_EQ(LogCapture::contains(ZQ_LOG_INFO, "Adding new script for test"), script);
        // Without this, the sink from one round would still be registered in the next, and
        // "script" would seem to have loaded a library.
        registry->removeAllHandlers();
    }
}

TEST_F(Loader, TheBusFormTellsScriptsByTheirName) {
    LogCapture log("Corvane");
    // This form has no type argument, so the name alone has to tell a script from a library. A
    // script is logged but does not become a registered sink.
    SinkPluginLoader::registerHandlerFromBus("lua", "/usr/share/sinks/time.lua");
    EXPECT_FALSE(registered("lua"));
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_INFO, "Adding new script for lua"));
    EXPECT_TRUE(LogCapture::contains(
        ZQ_LOG_INFO,
        "Registering script on lua : /usr/share/sinks/time.lua behalf of CAPI client"));
    SinkPluginLoader::registerHandlerFromBus("test", kPlugin);
    EXPECT_TRUE(registered("test"));
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_DEBUG, "Corvane::registerHandler (DBUS)"));
}

TEST_F(Loader, ASecondRegistrationOfANameKeepsTheFirstSink) {
    SinkPluginLoader::registerHandler("shared", "test", kPlugin.c_str());
    LogCapture log("Corvane");
    CZqLogger registryLogger("Corvane.ConfigSinkInterfaceManager");
    // The message about the existing entry is logged at information level by the registry's own
    // logger, so that level is let through for this one call and put back to warnings afterwards.
    registryLogger.zqLogSetLevel(ZQ_LOG_INFO);
    SinkPluginLoader::registerHandler("shared", "test", kPlugin.c_str());
    registryLogger.zqLogSetLevel(ZQ_LOG_WARN);
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_INFO, "Entry already exists for test"));
    // The library is opened and its sink's name is logged even for a name already taken; the
    // duplicate is noticed in the registry.
    EXPECT_TRUE(LogCapture::contains(
        ZQ_LOG_INFO, "New sharedlib for test: " + kPlugin + " Name: TestConfigSink"));
    EXPECT_TRUE(registered("test"));
}

}  // namespace
