/*
 * Checks the text pieces of audit records directly, without syslog: the percent escaping of
 * CAudit::formatMsg, the port and activity names, and the placeholders for missing values. The
 * tests are independent of each other and work on local data.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CAudit.h"

namespace {

struct EscapeCase {
    const char* name;
    std::string text;
    std::string escaped;
    // Characters consumed from the text, not characters written: a percent sign counts once here
    // but fills two places in the output.
    int taken;
};

// Copying goes on while fewer than 510 characters are written, so a doubled percent may overshoot
// by one. After 509 letters, "%" brings the output to 511 with 510 taken, and the second "%" is
// left out. After 508 letters it ends at exactly 510 with 509 taken, and the "b" is left out.
TEST(CAuditText, FormatMsgDoublesPercentAndStopsAtTheBufferLimit) {
    const std::vector<EscapeCase> cases = {
        {"empty", "", "", 0},
        {"plain", "[LOGOUT] admin", "[LOGOUT] admin", 14},
        {"percent", "100% sure %s", "100%% sure %%s", 12},
        {"long text stops at 510", std::string(600, 'a'), std::string(510, 'a'), 510},
        {"doubled percent may end at 511", std::string(509, 'a') + "%%",
         std::string(509, 'a') + "%%", 510},
        {"doubled percent ending at 510", std::string(508, 'a') + "%b",
         std::string(508, 'a') + "%%", 509},
        {"only percents", std::string(300, '%'), std::string(510, '%'), 255},
    };
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        char out[AUDIT_RECORD_SIZE];
        // Fills the buffer with a visible character, so a missing terminator would show up in the
        // comparison.
        memset(out, 'x', sizeof out);
        EXPECT_EQ(CAudit::formatMsg(c.text.c_str(), out), c.taken);
        EXPECT_EQ(std::string(out), c.escaped);
    }
}

TEST(CAuditText, FormatMsgOfNullIsEmpty) {
    char out[AUDIT_RECORD_SIZE] = "stale";
    EXPECT_EQ(CAudit::formatMsg(nullptr, out), 0);
    EXPECT_STREQ(out, "");
}

TEST(CAuditText, PortTable) {
    const std::vector<std::pair<int, const char*>> cases = {
        {PORT_HTTP, "HTTP"},   {PORT_HTTPS, "HTTPS"},       {PORT_FTP, "FTP"},
        {PORT_TELNET, "TELNET"}, {PORT_SSH, "SSH"},         {PORT_TERMINAL, "TERMINAL"},
        {PORT_QLNK, "QLNK"},   {PORT_SFTP, "SFTP"},         {8, "<UNKNOWN>"},
        {-1, "<UNKNOWN>"},     {1000, "<UNKNOWN>"},
    };
    for (const auto& c : cases) EXPECT_STREQ(CAudit::getPortString(c.first), c.second) << c.first;
}

TEST(CAuditText, ActivityTable) {
    const std::vector<std::pair<int, const char*>> cases = {
        {LOGIN_SUCCESS, "LOGIN_SUCCESS"},
        {LOGIN_FAIL, "LOGIN_FAIL"},
        {LOGOUT, "LOGOUT"},
        {CONFIGURATION_CHANGE, "CONFIGURATION_CHANGE"},
        {4, "<UNKNOWN>"},
        {-1, "<UNKNOWN>"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(CAudit::getActivityString(c.first), c.second) << c.first;
}

TEST(CAuditText, PlaceholdersForMissingUserAndAddress) {
    EXPECT_STREQ(CAudit::UNKNOWN_USERNAME, "<UNKNOWN_USER>");
    EXPECT_STREQ(CAudit::UNKNOWN_IP_ADDRESS, "?.?.?.?");
}

}  // namespace
