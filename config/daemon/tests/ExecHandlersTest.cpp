// The command handlers given inner objects that the command schema would refuse: each
// answers with a failure and changes nothing.

#include <gtest/gtest.h>

#include <string>

#include "ConfigDocument.h"
#include "DaemonStatus.h"
#include "Execs.h"
#include "LogCapture.h"
#include "ZqLogger.h"

namespace {

using zqtest::LogCapture;

// One row: the inner object is put under the word, and the result and response must match exactly.
// A null log line means only that the log is not checked for that row.
struct Case {
    const char* word;
    const char* inner;  ///< the inner object as JSON text
    int result;
    const char* response;
    const char* logged;  ///< an error line of the "Execs" logger, or null
};

// Builds the whole command from a row: the word log_level with the inner text {"level": 5} gives
// {"log_level": {"level": 5}}. The inner text may be any JSON value, such as a bare string. A row
// that does not parse is reported as a test failure, but the command is still built.
Json::Value commandOf(const Case& c) {
    Json::Value inner;
    std::string errors;
    EXPECT_TRUE(ConfigDocument::parse(c.inner, inner, errors)) << errors;
    Json::Value value(Json::objectValue);
    value[c.word] = inner;
    return value;
}

// Rows give a handler either a key it has no use for, or a known key whose value has the wrong
// JSON type, such as a number for "factory". The fw_upgrade row is the one that expects Done, with
// an empty response.
TEST(ExecHandlers, InnerObjectsTheSchemaRefusesFailSafely) {
    const Case cases[] = {
        {"reset_device", R"({"other": "x"})", ExecStatus::Failed,
         "reset_device() failed because value was null",
         "reset_device() failed because value was null"},
        {"reset_device", R"({"factory": 1})", ExecStatus::Failed,
         "reset_device() failed because value was null", nullptr},
        {"ssh_debug", R"({"other": "x"})", ExecStatus::Failed,
         "ssh_enable() failed because value was null",
         "ssh_enable() failed because value was null"},
        {"ssh_debug", R"({"stop": ["reboot"]})", ExecStatus::Failed,
         "ssh_enable() failed because value was null", nullptr},
        {"log_level", R"({"level": 5})", ExecStatus::Failed, "", nullptr},
        {"log_level", R"("DEBUG")", ExecStatus::Failed, "", nullptr},
        {"export_config", R"({"current": {}})", ExecStatus::Failed, "",
         "export_config failed exporting the configuration data. inputCommand['current'] is "
         "null"},
        {"import_config", R"({"config": {"path": "/etc/passwd"}})", ExecStatus::Failed,
         "failed to locate file to be imported",
         "Corvane::importConfig failed to locate file to be imported"},
        {"import_config", R"({})", ExecStatus::Failed, "failed to locate file to be imported",
         nullptr},
        {"fw_upgrade", R"({"startUpgrade": 7, "swap": null})", ExecStatus::Done, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " " + c.inner);
        LogCapture log("Execs");
        // A fresh, empty string for each row, so no text carries over from the row before and an
        // expected "" means the command left no text in it.
        std::string response;
        EXPECT_EQ(Execs::Instance()->processCommand(commandOf(c), response), c.result);
        EXPECT_EQ(response, c.response);
        if (c.logged) {
            EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR, c.logged));
        }
    }
}

}  // namespace
