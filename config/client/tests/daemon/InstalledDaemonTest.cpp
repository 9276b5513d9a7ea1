/*
 * Puts the device's files, the stored document and the command log into a known state, then starts
 * a daemon on top of them and fetches the bus client. That order matters: everything is written
 * before the daemon starts, so it finds the reset state. The static helpers then let a test read
 * results back from the file system instead of through the client.
 */
#include "InstalledDaemonTest.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <json/json.h>

#include "ConfigConstants.h"

namespace quessae2e {

namespace fs = std::filesystem;

namespace {

const char* const kFakeCommands = "/run/fake-commands.log";

}  // namespace

void InstalledDaemonTest::SetUp() {
    std::error_code ignored;
    fs::create_directories("/etc/network");
    writeFile(HOSTNAME_FILE, OLD_HOSTNAME);
    writeFile(INTERFACES_FILE, OLD_INTERFACES);
    writeFile(RESOLV_CONF_FILE, OLD_RESOLVER);
    fs::remove_all(CERTS_DIR, ignored);
    fs::create_directories(CERTS_DIR);
    // With these gone beforehand, a test that finds one of them knows it was written after this
    // point.
    for (const std::string& path :
         {WPA_SUPPLICANT_CONF_PATH, SYSLOG_NG_CONF_PATH, LOGROTATE_SYSLOG_NG_PATH, CHRONY_CONF_PATH,
          CHRONY_KEYS_PATH, SSH_AUTHORIZED_KEY_PATH})
        fs::remove(path, ignored);
    writeFile(CURRENT_CONFIG_PATH, readFile(DEFAULT_CONFIG_PATH));
    clearCommands();

    daemon = std::make_unique<zqtest::DaemonProcess>(std::vector<std::string>{"-d"});
    ASSERT_TRUE(daemon->start()) << daemon->log();
    // The first call of the process connects; later tests reach the new daemon through
    // the same client, by its bus name.
    api = getCMApi();
    ASSERT_NE(api, nullptr);
}

void InstalledDaemonTest::TearDown() {
    // The test framework calls TearDown even when SetUp failed; the pointer is null if a file step
    // threw before the daemon was created.
    if (!daemon) return;
    EXPECT_TRUE(daemon->running()) << daemon->log();
    daemon.reset();
}

std::string InstalledDaemonTest::readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void InstalledDaemonTest::writeFile(const std::string& path, const std::string& content) {
    std::error_code ignored;
    if (fs::is_symlink(path, ignored)) fs::remove(path, ignored);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

bool InstalledDaemonTest::exists(const std::string& path) {
    std::error_code ignored;
    return fs::exists(path, ignored);
}

int InstalledDaemonTest::modeOf(const std::string& path) {
    struct stat status {};
    // The mask drops the file type and keeps the set-id and sticky bits: a regular file's 0100640
    // becomes 0640. stat follows links, so a link reports its target's mode.
    return stat(path.c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 07777) : -1;
}

Json::Value InstalledDaemonTest::parse(const std::string& text) {
    Json::Value value;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors))
        << errors << text;
    return value;
}

Json::Value InstalledDaemonTest::storedData(const std::string& sink) {
    // A missing member reads as null at each step, so an unknown sink gives null.
    return parse(readFile(CURRENT_CONFIG_PATH))["configManager"]["sinks"][sink]["data"];
}

std::vector<std::string> InstalledDaemonTest::commands() {
    std::vector<std::string> lines;
    std::ifstream log(kFakeCommands);
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
}

void InstalledDaemonTest::clearCommands() {
    // Opening with trunc is enough to empty the log, or to create it.
    std::ofstream(kFakeCommands, std::ios::trunc);
}

}  // namespace quessae2e
