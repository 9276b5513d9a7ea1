/*
 * Checks the factory configuration document and the two schemas against each other and against
 * fixed expectations. The document is loaded through ConfigDocument, validated as text by
 * SchemaCheck, and its sink entries are compared with a table of plugin libraries. Small
 * hand-written documents then probe the document schema, where the broken rule and its place must
 * match too, and the exec schema, where only acceptance or refusal counts.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ConfigDocument.h"
#include "SchemaCheck.h"

namespace {

using Outcome = SchemaCheckResult::Outcome;

// The check is non-fatal because GoogleTest's fatal ones need a function returning void. After a
// failed load the caller therefore goes on with whatever the document holds, and the load errors
// are in the test output.
Json::Value factoryDocument() {
    Json::Value document;
    std::string errors;
    EXPECT_EQ(ConfigDocument::load(CORVANE_DEFAULT_JSON, document, errors),
              ConfigDocument::LoadResult::Loaded)
        << errors;
    return document;
}

TEST(FactoryDocument, PassesTheDocumentSchema) {
    // The temporary string from toStyledString() lives until the end of the full expression, so
    // its c_str() pointer stays valid throughout the check but must not be kept beyond it.
    const SchemaCheckResult result =
        SchemaCheck::check(CORVANE_SCHEMA, factoryDocument().toStyledString().c_str());
    EXPECT_TRUE(result.valid()) << result.keyword << " " << result.documentLocation;
}

TEST(FactoryDocument, NamesTheSevenSinksWithTheirPluginsInThePluginFolder) {
    const std::map<std::string, std::string> expected = {
        {"8021x", "libwarrel.so"},  {"certificate", "libtaskor.so"},
        {"management", "libplenth.so"}, {"network", "libdrossa.so"},
        {"ntp", "libhelvik.so"},    {"syslog-ng", "libfennick.so"},
        {"vesk", "libostiva.so"}};
    const Json::Value document = factoryDocument();
    std::map<std::string, std::string> found;
    for (const ConfigDocument::SinkEntry& entry : ConfigDocument::sinkEntries(document)) {
        EXPECT_EQ(entry.type, "shared");
        // The added slash makes the prefix end at a folder boundary: with a folder /a/b, the file
        // /a/bc/x.so does not match. The comparison has to be fatal, since substr() throws when
        // the file name is shorter than the prefix.
        const std::string folder = std::string(CORVANE_PLUGIN_DIR) + "/";
        ASSERT_EQ(entry.filename.compare(0, folder.size(), folder), 0) << entry.filename;
        found[entry.name] = entry.filename.substr(folder.size());
        // Fatal, because the next line dereferences the pointer.
        ASSERT_NE(ConfigDocument::sinkData(document, entry.name), nullptr);
        EXPECT_TRUE(ConfigDocument::sinkData(document, entry.name)->isObject());
    }
    // Comparing whole maps catches a missing sink, an additional one and a wrong library name in
    // one step.
    EXPECT_EQ(found, expected);
    EXPECT_FALSE(ConfigDocument::version(document).empty());
}

// A document the schema must refuse, the schema keyword it breaks, and the place as a JSON pointer
// fragment, where "#" is the whole document.
struct Refusal {
    const char* text;
    const char* keyword;
    const char* documentLocation;
};

TEST(DocumentSchema, RefusesDocumentsOfTheWrongShape) {
    // A missing member is reported at the object that lacks it, a wrong type at the value itself.
    // A sink "ntp" without its filename gives "required" at #/configManager/sinks/ntp, while its
    // text "data" gives "type" at #/configManager/sinks/ntp/data.
    const std::vector<Refusal> cases = {
        {"null", "type", "#"},
        {"[]", "type", "#"},
        {"\"text\"", "type", "#"},
        {"5", "type", "#"},
        {R"({"configManager": {"sinks": {}}})", "required", "#"},
        {R"({"version": 1, "configManager": {"sinks": {}}})", "type", "#/version"},
        {R"({"version": "1", "configManager": {}})", "required", "#/configManager"},
        {R"({"version": "1", "configManager": {"sinks": []}})", "type",
         "#/configManager/sinks"},
        {R"({"version": "1", "configManager": {"sinks": {"ntp": {"type": "shared",
            "data": {}}}}})",
         "required", "#/configManager/sinks/ntp"},
        {R"({"version": "1", "configManager": {"sinks": {"ntp": {"filename": "/x.so",
            "data": {}}}}})",
         "required", "#/configManager/sinks/ntp"},
        {R"({"version": "1", "configManager": {"sinks": {"ntp": {"filename": "/x.so",
            "type": "shared", "data": "text"}}}})",
         "type", "#/configManager/sinks/ntp/data"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.text);
        const SchemaCheckResult result = SchemaCheck::check(CORVANE_SCHEMA, c.text);
        // The outcome has to be Invalid itself, so a check that ends in any other way does not
        // pass for a refusal.
        EXPECT_EQ(result.outcome, Outcome::Invalid);
        EXPECT_EQ(result.keyword, c.keyword);
        EXPECT_EQ(result.documentLocation, c.documentLocation);
    }
}

TEST(ExecSchema, AcceptsExactlyTheCommandsOfTheTable) {
    // Each text holds one command with one path and a string value. The value may be empty, as
    // "swap" shows; a new command or path in the schema needs its own line here.
    const std::vector<std::string> accepted = {
        R"({"ssh_debug": {"start": "ssh-ed25519 AAAAC3Nza test@host"}})",
        R"({"ssh_debug": {"stop": "no_reboot"}})",
        R"({"ssh_debug": {"stop": "reboot"}})",
        R"({"reset_device": {"default": "all"}})",
        R"({"reset_device": {"factory": "all"}})",
        R"({"log_level": {"level": "debug"}})",
        R"({"fw_upgrade": {"startUpgrade": "/tmp/image.swu"}})",
        R"({"fw_upgrade": {"swap": ""}})",
        R"({"fw_upgrade": {"fwUpgradeProgress": "x"}})",
        R"({"import_config": {"config": "BackupConfigFile_x_current.json"}})",
        R"({"export_config": {"current": "x"}})",
    };
    for (const std::string& text : accepted) {
        SCOPED_TRACE(text);
        const SchemaCheckResult result = SchemaCheck::check(CORVANE_EXEC_SCHEMA, text.c_str());
        EXPECT_TRUE(result.valid()) << result.keyword << " " << result.documentLocation;
    }
    // The counterpart: no command at all, unknown or wrongly cased words, an unknown or missing
    // path, values that are not strings, two paths in one command, and two commands at once.
    const std::vector<std::string> refused = {
        "{}",
        "null",
        R"({"reboot": {"now": "x"}})",
        R"({"LOG_LEVEL": {"level": "debug"}})",
        R"({"log_level": {"lvl": "debug"}})",
        R"({"log_level": {}})",
        R"({"log_level": {"level": 5}})",
        R"({"log_level": "debug"})",
        R"({"ssh_debug": {"start": "k", "stop": "reboot"}})",
        R"({"log_level": {"level": "debug"}, "export_config": {"current": "x"}})",
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(text);
        EXPECT_EQ(SchemaCheck::check(CORVANE_EXEC_SCHEMA, text.c_str()).outcome,
                  Outcome::Invalid);
    }
}

}  // namespace
