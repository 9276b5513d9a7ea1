/*
 * Checks how the exec command table finds a handler, what it passes on and how the handler's
 * result and response reach the caller. Before each test the fixture puts a recording handler
 * behind every command word, and the tests compare what that handler received with what
 * processCommand() returned. The table belongs to the whole process, so replacements outlast the
 * test that made them, and the fixture's set-up is what puts the recording handler back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DaemonStatus.h"
#include "ExecHandlers.h"
#include "Execs.h"
#include "ExecsTestSeam.h"
#include "LogCapture.h"
#include "ZqLogger.h"

namespace {

using zqtest::LogCapture;

// Shared through a function because the handlers are plain functions and cannot capture a
// fixture's members.
std::vector<Json::Value>& received() {
    static std::vector<Json::Value> commands;
    return commands;
}

// Assigns the response, discarding what the caller had in it, whereas failWithThree() appends.
int succeed(Json::Value command, std::string& response) {
    received().push_back(command);
    response = "done";
    return 0;
}

// Returns a non-zero value and appends its text, so a test can tell whether the table keeps what
// the response held before the call.
int failWithThree(Json::Value command, std::string& response) {
    received().push_back(command);
    response += "partial";
    return 3;
}

const std::vector<std::string> kWords = {"ssh_debug",  "reset_device",  "log_level",
                                         "fw_upgrade", "import_config", "export_config"};

class ExecTable : public testing::Test {
protected:
    // Replacing all the handlers each time also undoes what an earlier test left behind, such as
    // failWithThree or the real fw_upgrade. The fatal check stops the test if a word is missing
    // from the table.
    void SetUp() override {
        received().clear();
        for (const std::string& word : kWords)
            ASSERT_TRUE(ExecsTestSeam::replaceHandler(word, succeed));
    }

    Json::Value command(const std::string& word, const std::string& path,
                        const std::string& parameter) {
        Json::Value value(Json::objectValue);
        value[word][path] = parameter;
        return value;
    }

    Execs* execs = Execs::Instance();
};

// Set-up has already shown that the six words are present; here a foreign word and a known word in
// capitals are turned away, so the lookup is case-sensitive.
TEST_F(ExecTable, TheTableHoldsTheSixCommandWordsOnly) {
    EXPECT_EQ(Execs::Instance(), execs);
    EXPECT_FALSE(ExecsTestSeam::replaceHandler("reboot", succeed));
    EXPECT_FALSE(ExecsTestSeam::replaceHandler("LOG_LEVEL", succeed));
    EXPECT_EQ(Execs::schemaPath(), "/etc/json/schema/execSchema.json");
}

TEST_F(ExecTable, AHandlerGetsOnlyTheInnerObject) {
    std::string response;
    EXPECT_EQ(execs->processCommand(command("log_level", "level", "debug"), response),
              ExecStatus::Done);
    ASSERT_EQ(received().size(), 1u);
    // The expected object has lost its outer word: {"log_level": {"level": "debug"}} arrives as
    // {"level": "debug"}.
    Json::Value inner(Json::objectValue);
    inner["level"] = "debug";
    EXPECT_EQ(received()[0], inner);
    EXPECT_EQ(response, "done");
}

TEST_F(ExecTable, WordsAreLookedUpExactly) {
    LogCapture log("Execs");
    for (const std::string& word : {std::string("LOG_LEVEL"), std::string("Log_level"),
                                    std::string("reboot")}) {
        SCOPED_TRACE(word);
        // Emptied for each word, so a warning caused by an earlier one cannot satisfy the check.
        LogCapture::clear();
        std::string response;
        EXPECT_EQ(execs->processCommand(command(word, "level", "debug"), response),
                  ExecStatus::Failed);
        EXPECT_TRUE(response.empty());
        EXPECT_TRUE(LogCapture::contains(
            ZQ_LOG_WARN, "Member: " + word + " is unknown or unsupported. Ignored/removed."));
    }
    EXPECT_TRUE(received().empty());
}

// The handler's 3 is not passed on: the caller gets Failed. The response is handed through as it
// is, so "before:" becomes "before:partial".
TEST_F(ExecTable, AnyHandlerResultOtherThanZeroFailsWithTheHandlersResponse) {
    ASSERT_TRUE(ExecsTestSeam::replaceHandler("export_config", failWithThree));
    LogCapture log("Execs");
    std::string response = "before:";
    EXPECT_EQ(execs->processCommand(command("export_config", "current", "x"), response),
              ExecStatus::Failed);
    EXPECT_EQ(response, "before:partial");
    EXPECT_TRUE(
        LogCapture::contains(ZQ_LOG_ERROR, "Something went wrong for this key: export_config"));
}

// An object without members has nothing to run and counts as Done. A value that is not an object
// fails, even when its text is a known command word.
TEST_F(ExecTable, ACommandWithoutWordsRunsNothing) {
    std::string response;
    EXPECT_EQ(execs->processCommand(Json::Value(Json::objectValue), response), ExecStatus::Done);
    EXPECT_EQ(execs->processCommand(Json::Value("log_level"), response), ExecStatus::Failed);
    EXPECT_TRUE(received().empty());
}

TEST_F(ExecTable, TheTableRunsTheFirmwareHandler) {
    // A firmware command naming none of its paths does nothing and succeeds.
    ASSERT_TRUE(ExecsTestSeam::replaceHandler("fw_upgrade", fw_upgrade));
    // A starting text shows that the handler left the response alone, which an empty string could
    // not.
    std::string response = "untouched";
    EXPECT_EQ(execs->processCommand(command("fw_upgrade", "other", ""), response),
              ExecStatus::Done);
    EXPECT_EQ(response, "untouched");
}

}  // namespace
