// The installed factory document and schemas, the whole-document check and the exec
// command check as the daemon runs them.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ConfigConstants.h"
#include "ConfigDocument.h"
#include "ConfigSinkInterfaceManager.h"
#include "DaemonStatus.h"
#include "Execs.h"
#include "ExecsTestSeam.h"
#include "IConfigSink.h"
#include "LogCapture.h"
#include "ZqLogger.h"

namespace {

using zqtest::LogCapture;
using zqtest::LogLine;

const char* const kLogger = "Corvane.ConfigSinkInterfaceManager";
const std::string kPrefix = "ConfigSinkInterfaceManager::validateConfig ";

// EXPECT is used here because gtest's ASSERT macros return without a value and so do not compile
// in a function that returns one. When the load fails, the test is marked failed, and the caller
// goes on with whatever the document holds.
Json::Value factoryDocument() {
    Json::Value document;
    std::string errors;
    EXPECT_EQ(ConfigDocument::load(DEFAULT_CONFIG_PATH, document, errors),
              ConfigDocument::LoadResult::Loaded)
        << errors;
    return document;
}

// Moves an installed file aside (or replaces it) for one test and puts it back.
class InstalledFile {
public:
    // _saved is built from the member _path, not from the parameter, which has been moved from by
    // then; this relies on _path being declared first. A missing file makes rename throw, so the
    // test fails before it has changed anything.
    explicit InstalledFile(std::string path) : _path(std::move(path)), _saved(_path + ".saved") {
        std::filesystem::rename(_path, _saved);
    }
    // On POSIX a rename replaces an existing target, so a file written by replaceWith() needs no
    // removal first. As a destructor it also runs when an ASSERT leaves the test early.
    ~InstalledFile() { std::filesystem::rename(_saved, _path); }
    // The original already lies at _saved, so this creates a new file. The temporary stream closes
    // at the end of the statement, which puts the content on disk before the code under test reads
    // it.
    void replaceWith(const std::string& content) { std::ofstream(_path) << content; }

private:
    std::string _path;
    std::string _saved;
};

// Compares count, order, level and text, so one extra log line fails the test too. The ASSERT on
// the size keeps the loop within both vectors, but it leaves only this helper: the calling test
// carries on.
void expectLines(const std::vector<LogLine>& expected) {
    const std::vector<LogLine> lines = LogCapture::lines();
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].level, expected[i].level);
        EXPECT_EQ(lines[i].text, expected[i].text);
    }
}

class WholeDocument : public testing::Test {
protected:
    // The text goes in as it is, which lets a test pass something that does not parse.
    int validate(const std::string& text) {
        return registry->validateConfig(text, Json::Value());
    }
    ConfigSinkInterfaceManager* registry = ConfigSinkInterfaceManager::instance();
};

TEST_F(WholeDocument, TheFactoryDocumentPasses) {
    LogCapture log(kLogger);
    EXPECT_EQ(validate(factoryDocument().toStyledString()), RegistryStatus::Done);
    expectLines({{ZQ_LOG_INFO, kPrefix + "Importing default schema for ENTIRE json file"},
                 {ZQ_LOG_DEBUG, kPrefix + "Current config passed schema validation."}});
}

TEST_F(WholeDocument, DocumentsThatAreNotObjectsFailAndNothingStops) {
    // All four texts are valid JSON, so they get past the parser and fail on the schema's "type"
    // keyword at the root, written "#". A text that does not parse takes the other path, tested
    // below.
    for (const char* text : {"null\n", "[]\n", "5\n", "\"text\"\n"}) {
        SCOPED_TRACE(text);
        // Declared inside the loop because expectLines() counts every captured line: each text
        // must account for exactly its own five.
        LogCapture log(kLogger);
        EXPECT_EQ(validate(text), RegistryStatus::Failed);
        expectLines({{ZQ_LOG_INFO, kPrefix + "Importing default schema for ENTIRE json file"},
                     {ZQ_LOG_ERROR, kPrefix + "Current config did not pass schema validation."},
                     {ZQ_LOG_ERROR, kPrefix + "Current config Invalid schema: #"},
                     {ZQ_LOG_ERROR, kPrefix + "Current config Invalid keyword: type"},
                     {ZQ_LOG_ERROR, kPrefix + "Current config Invalid document: #"}});
    }
}

TEST_F(WholeDocument, ATextThatIsNotJsonFails) {
    LogCapture log(kLogger);
    // The text is 15 characters long: the brace at 0, "version" with its quotes at 1 to 9, the
    // colon at 10, a space at 11 and "1" at 12 to 14. The parser misses the closing brace at the
    // end of the text, hence offset 15 below.
    EXPECT_EQ(validate("{\"version\": \"1\""), RegistryStatus::Failed);
    expectLines({{ZQ_LOG_INFO, kPrefix + "Importing default schema for ENTIRE json file"},
                 {ZQ_LOG_ERROR, kPrefix + "Current config is not a valid JSON"},
                 {ZQ_LOG_ERROR, kPrefix + "Error(offset 15): Missing a comma or '}' after an "
                                          "object member."}});
}

TEST_F(WholeDocument, AMissingSchemaFailsEveryDocument) {
    InstalledFile schema(MAIN_SCHEMA_PATH);
    LogCapture log(kLogger);
    // The same document passes in TheFactoryDocumentPasses, so the absent schema alone causes the
    // failure.
    EXPECT_EQ(validate(factoryDocument().toStyledString()), RegistryStatus::Failed);
    expectLines({{ZQ_LOG_INFO, kPrefix + "Importing default schema for ENTIRE json file"},
                 {ZQ_LOG_ERROR,
                  kPrefix + "Schema file '/etc/json/schema/schema.json' not found"}});
}

TEST_F(WholeDocument, AMalformedSchemaFailsEveryDocument) {
    InstalledFile schema(MAIN_SCHEMA_PATH);
    // The first object, at offsets 0 and 1, is complete in itself; the error comes from the second
    // one, which begins at offset 3.
    schema.replaceWith("{} {}");
    LogCapture log(kLogger);
    EXPECT_EQ(validate(factoryDocument().toStyledString()), RegistryStatus::Failed);
    expectLines(
        {{ZQ_LOG_INFO, kPrefix + "Importing default schema for ENTIRE json file"},
         {ZQ_LOG_ERROR,
          kPrefix + "Schema file '/etc/json/schema/schema.json' is not a valid JSON"},
         {ZQ_LOG_ERROR, kPrefix + "Error(offset 3): The document root must not be followed "
                                  "by other values."}});
}

// Every sink plug-in that is installed accepts its data in the factory document.
TEST(FactoryDocument, EachInstalledSinkAcceptsItsFactoryData) {
    const Json::Value document = factoryDocument();
    int checked = 0;
    for (const ConfigDocument::SinkEntry& entry : ConfigDocument::sinkEntries(document)) {
        // An image need not carry every plug-in the document names; those absent are passed over
        // and not counted.
        if (!std::filesystem::exists(entry.filename)) continue;
        SCOPED_TRACE(entry.name);
        // RTLD_NOW resolves all undefined functions while loading, so a plug-in lacking one fails
        // here with a dlerror() text instead of at some later call.
        void* library = dlopen(entry.filename.c_str(), RTLD_NOW);
        ASSERT_NE(library, nullptr) << dlerror();
        auto factory = reinterpret_cast<CreateSinkFunction>(dlsym(library, "create"));
        ASSERT_NE(factory, nullptr);
        // The test owns the sink and deletes it at the end of the pass. The library must still be
        // loaded then, as the sink's destructor is code inside it.
        std::unique_ptr<IConfigSink> sink(factory());
        const std::string data = ConfigDocument::sinkData(document, entry.name)->toStyledString();
        EXPECT_EQ(sink->validateConfig(data.c_str()), 0);
        ++checked;
    }
    // With nothing checked the test reports itself skipped, so that a build without plug-ins does
    // not look like a passed check.
    if (checked == 0) GTEST_SKIP() << "no sink plug-in of the factory document is installed";
}

// Counts the runs of countingHandler, a plain function with no object to keep a count in. SetUp()
// sets it back to zero for each test.
int g_handled = 0;

int countingHandler(Json::Value, std::string& response) {
    ++g_handled;
    response = "handled";
    return 0;
}

class ExecValidation : public testing::Test {
protected:
    void SetUp() override {
        g_handled = 0;
        registry = ConfigSinkInterfaceManager::instance();
        // Without the replacement the real handler would run and g_handled would stay 0, and the
        // tests that expect 0 would prove nothing. Hence an ASSERT.
        ASSERT_TRUE(ExecsTestSeam::replaceHandler("log_level", countingHandler));
    }
    // Builds a nested object such as {"log_level": {"level": "debug"}}. The response is cleared
    // first, so a text left by an earlier call in the same test cannot satisfy a check.
    int exec(const std::string& word, const std::string& path, const std::string& parameter) {
        Json::Value command(Json::objectValue);
        command[word][path] = parameter;
        response.clear();
        return registry->processExec(command, response, status);
    }

    ConfigSinkInterfaceManager* registry = nullptr;
    std::string response;
    // Starts at 99 so that a call which never writes the status is noticed.
    int status = 99;
};

TEST_F(ExecValidation, AValidCommandRunsItsHandler) {
    LogCapture log(kLogger);
    LogCapture execs("Execs");
    EXPECT_EQ(exec("log_level", "level", "debug"), ExecStatus::Done);
    EXPECT_EQ(status, ExecStatus::Done);
    EXPECT_EQ(response, "handled");
    EXPECT_EQ(g_handled, 1);
    // texts() is static and holds the lines of both captured loggers in one sequence, so this also
    // pins the order: validation comes before the command is processed.
    EXPECT_EQ(LogCapture::texts(),
              (std::vector<std::string>{"CSIM routing incoming exec to commands",
                                        "Importing exec schema for validation",
                                        "CONFIG has passed schema validator. CONTINUE...",
                                        "Process Exec command"}));
}

TEST_F(ExecValidation, ARefusedCommandNeverReachesItsHandler) {
    LogCapture log(kLogger);
    LogCapture execs("Execs");
    // The word is known but the member "lvl" is not, so the schema's additionalProperties rule
    // refuses it, and the logged pointer names that member.
    EXPECT_EQ(exec("log_level", "lvl", "debug"), ExecStatus::Failed);
    EXPECT_EQ(status, ExecStatus::Failed);
    EXPECT_EQ(response, "Schema Validation Error");
    EXPECT_EQ(g_handled, 0);
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR, "Invalid keyword: additionalProperties\n"));
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR, "Invalid document: #/log_level/lvl\n"));
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR, "EXEC DID NOT PASS schema validator..."));

    // The command word itself is matched by case, unlike the level given as its parameter.
    EXPECT_EQ(exec("LOG_LEVEL", "level", "debug"), ExecStatus::Failed);
    EXPECT_EQ(response, "Schema Validation Error");
    EXPECT_EQ(g_handled, 0);
}

TEST_F(ExecValidation, WithoutTheCommandSchemaEveryCommandIsRefused) {
    // The registry is one shared instance that earlier tests may have used, so this test depends
    // on the schema being read anew for each command.
    InstalledFile schema(Execs::schemaPath());
    LogCapture log(kLogger);
    LogCapture execs("Execs");
    EXPECT_EQ(exec("log_level", "level", "debug"), ExecStatus::Failed);
    EXPECT_EQ(status, ExecStatus::Failed);
    EXPECT_EQ(response, "Schema Validation Error");
    EXPECT_EQ(g_handled, 0);
    EXPECT_TRUE(LogCapture::contains(
        ZQ_LOG_ERROR, "Error opening exec sink schema file. Validation has not been performed"));
    // Rebuilds the command that exec() sent, because the log line ends with its styled text.
    Json::Value command(Json::objectValue);
    command["log_level"]["level"] = "debug";
    EXPECT_TRUE(LogCapture::contains(
        ZQ_LOG_ERROR, "Schema Validation Error has occured for " + command.toStyledString()));
}

TEST_F(ExecValidation, AMalformedCommandSchemaRefusesEveryCommand) {
    InstalledFile schema(Execs::schemaPath());
    schema.replaceWith("{} {}");
    LogCapture execs("Execs");
    EXPECT_EQ(exec("log_level", "level", "debug"), ExecStatus::Failed);
    EXPECT_EQ(response, "Schema Validation Error");
    EXPECT_EQ(g_handled, 0);
    EXPECT_TRUE(LogCapture::contains(
        ZQ_LOG_ERROR,
        "SINK SCHEMA has parse error- The document root must not be followed by other values."));
}

TEST_F(ExecValidation, AWordTheTableDoesNotHoldFailsEvenWhenTheSchemaLetsItThrough) {
    InstalledFile schema(Execs::schemaPath());
    // This schema accepts any object, so the refusal can only come from the command table. The
    // empty response tells the two apart: a schema refusal would have set "Schema Validation
    // Error".
    schema.replaceWith("{\"type\": \"object\"}");
    LogCapture log(kLogger);
    EXPECT_EQ(exec("reboot", "now", "x"), ExecStatus::Failed);
    EXPECT_EQ(status, ExecStatus::Failed);
    EXPECT_TRUE(response.empty());
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR, "Failed to process Exec"));
}

}  // namespace
