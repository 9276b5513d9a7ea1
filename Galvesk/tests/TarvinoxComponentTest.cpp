/*
 * Runs the settings code of TestGalvesk from start to finish and checks what it stores, logs and
 * refuses. Most tests prepare environment variables and settings files, call Start with a list of
 * arguments, then compare the stored settings, the members filled from them and the log text. The
 * tables cover single command lines, single lines of a settings file and the order in which the
 * sources win. What a test prepares must be in place before Start, and a log capture must exist
 * before the call whose messages it checks.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConsoleLogCapture.h"
#include "TarvinoxStatus.h"
#include "TempDir.h"
#include "TestGalvesk.h"

namespace {

using galvesktest::SettingsTest;
using galvesktest::TestGalvesk;
using sturmetest::ConsoleLogCapture;
using testing::HasSubstr;
using testing::Not;

// The positions of `texts` in `log`, in order; fails when one is missing or out of order.
void ExpectInOrder(const std::string& log, const std::vector<std::string>& texts) {
    // The search goes on behind the last match, so a text listed twice must be logged twice. With
    // "ab" found at position 10, the next search starts at 12.
    size_t from = 0;
    for (const std::string& text : texts) {
        const size_t at = log.find(text, from);
        // ASSERT_NE leaves only this helper, which stops the search at the first missing text. The
        // test that called it is marked as failed but runs on.
        ASSERT_NE(at, std::string::npos) << "missing after position " << from << ": " << text << "\n" << log;
        from = at + text.size();
    }
}

// One command line with its outcome. An empty `messages` checks the result alone; it does not
// demand a silent log.
struct CommandLineCase {
    std::vector<std::string> args;
    int result;
    std::vector<std::string> messages;  ///< in this order
};

class CommandLineTest : public SettingsTest, public testing::WithParamInterface<CommandLineCase> {};

TEST_P(CommandLineTest, RefusesOrAccepts) {
    const CommandLineCase& c = GetParam();
    ConsoleLogCapture log(TarvinoxLog::kDebug);
    EXPECT_EQ(_galvesk.Start(c.args), c.result);
    ExpectInOrder(log.Text(), c.messages);
}

// An option directly after "-c" is not taken as its value, so "-c -l info" is refused. Repeating
// "-l" or "-i" is refused as well, while "-g" may be repeated and its last value, b.conf, is
// expected in the log. An empty command line and a lone "service" are both accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    testing::Values(
        CommandLineCase{{"-c", "-l", "info"}, kTarvinoxFailure, {"TQ0032E Function argument is null"}},
        CommandLineCase{{"-l", "info", "-l", "debug"}, kTarvinoxFailure, {"TQ0020E Program argument duplicated"}},
        CommandLineCase{{"-l"},
                        kTarvinoxFailure,
                        {"TQ0021E Program argument value not specified", "TQ0032E Function argument is null"}},
        CommandLineCase{{"-g"},
                        kTarvinoxFailure,
                        {"TQ0021E Program argument value not specified", "TQ0032E Function argument is null"}},
        CommandLineCase{{"-x"}, kTarvinoxFailure, {"TQ0033E Function argument invalid"}},
        CommandLineCase{{"-c", "a", "-z"}, kTarvinoxFailure, {"TQ0033E Function argument invalid"}},
        CommandLineCase{{"-i", "127.0.0.1:1", "-i", "127.0.0.1:2"},
                        kTarvinoxFailure,
                        {"TQ0020E Program argument duplicated"}},
        CommandLineCase{{}, kTarvinoxSuccess, {}}, CommandLineCase{{"service"}, kTarvinoxSuccess, {}},
        CommandLineCase{{"-g", "a.conf", "-g", "b.conf"}, kTarvinoxSuccess, {"TQD030I config-file set to (b.conf)"}}));

TEST_F(SettingsTest, EarlyLogLevelPassAppliesEveryPairBeforeTheGeneralPassRefusesTheDuplicate) {
    ConsoleLogCapture log(TarvinoxLog::kDebug);
    EXPECT_EQ(_galvesk.Start({"-l", "info", "-l", "debug"}), kTarvinoxFailure);
    // Both values are logged as set before the refusal appears, so a failed Start can still have
    // changed the log level. The order of these three texts is the point of the test.
    ExpectInOrder(log.Text(), {"TQD030I log-level set to (info)", "TQD030I log-level set to (debug)",
                               "TQ0020E Program argument duplicated"});
}

TEST_F(SettingsTest, WordsAfterParameterOptionKeepTheirDashes) {
    // After "-r" the words are collected as they come, so "-b" is text here. An unknown option
    // after the value of "-c" is refused instead, as the "-z" case in the table above shows.
    EXPECT_EQ(_galvesk.Start({"-r", "a", "-b", "c"}), kTarvinoxSuccess);
    EXPECT_EQ(_galvesk.ParameterText(), "a -b c");
}

TEST_F(SettingsTest, WordsBeforeTheFirstOptionAreTheCommand) {
    EXPECT_EQ(_galvesk.Start({"run", "now", "-r", "x"}), kTarvinoxSuccess);
    EXPECT_EQ(_galvesk.CommandText(), "run now");
    EXPECT_EQ(_galvesk.ParameterText(), "x");
    // A fresh object, because the first one still remembers the options and words of its own
    // Start. In the second command line the leading "service" is dropped from the command text.
    TestGalvesk second(&_driver);
    EXPECT_EQ(second.Start({"service", "only", "words"}), kTarvinoxSuccess);
    EXPECT_EQ(second.CommandText(), "only words");
}

TEST_F(SettingsTest, QuotedValuesSpanWordsAndEndAtTheirClosingQuote) {
    // The value of "-c" opens a quote in one word and closes it in a later one, so "-b" inside it
    // is text and not an option. The quotes stay part of the stored value. "-r" normally takes the
    // words after it, but a closed quote ends its value and "-l" is read as an option again.
    EXPECT_EQ(_galvesk.Start({"-c", "\"a", "-b\"", "-r", "\"x\"", "-l", "debug"}), kTarvinoxSuccess);
    EXPECT_EQ(_galvesk.CommandText(), "\"a -b\"");
    EXPECT_EQ(_galvesk.ParameterText(), "\"x\"");
    EXPECT_EQ(_galvesk.Stored(kLogLevelSetting), "debug") << "a word in quotes does not swallow the options after it";
}

TEST_F(SettingsTest, DeviceOptionsSetListenerModeAndFolderPath) {
    EXPECT_EQ(_galvesk.Start({"-i", "127.0.0.1:4300", "-m", "controller", "-f", "/x"}), kTarvinoxSuccess);
    // The listener is kept whole and also split at the colon, into the address as text and the
    // port as the number 4300.
    EXPECT_EQ(_galvesk._listener, "127.0.0.1:4300");
    EXPECT_EQ(_galvesk._listenerAddress, "127.0.0.1");
    EXPECT_EQ(_galvesk._listenerPort, 4300);
    EXPECT_EQ(_galvesk._mode, "controller");
    EXPECT_EQ(_galvesk._folderPath, "/x");
}

TEST_F(SettingsTest, SettingsFileOptionChoosesTheFileAndStartUpGoesOn) {
    zqtest::writeFile("my.conf", "device-name mine\n");
    // The default file exists too and names another device, so reading the wrong file, or both,
    // would show in the device name.
    zqtest::writeFile("Galvesk.conf", "device-name default\n");
    ConsoleLogCapture log(TarvinoxLog::kDebug);
    EXPECT_EQ(_galvesk.Start({"-g", "my.conf", "-m", "device"}), kTarvinoxSuccess);
    EXPECT_THAT(log.Text(), HasSubstr("TQD030I config-file set to (my.conf)"));
    EXPECT_EQ(_galvesk._deviceName, "mine");
    EXPECT_EQ(_galvesk.Stored(kConfigFileSetting), "my.conf");
    // "-m" stands behind "-g" on the command line, so this shows that the options after the file
    // choice are still handled.
    EXPECT_EQ(_galvesk._mode, "device");
}

// One line of a settings file and the state it leaves behind. `activeSet` is "default" for lines
// that select no other set.
struct ConfigLineCase {
    const char* line;
    const char* stored;  ///< device-name afterwards; null for none
    const char* activeSet;
    const char* message;  ///< expected in the log; null for none
};

class ConfigLineTest : public SettingsTest, public testing::WithParamInterface<ConfigLineCase> {};

TEST_P(ConfigLineTest, StoresSelectsOrIgnores) {
    const ConfigLineCase& c = GetParam();
    // Without this call there is no active set to store into, and a valid line would end in the
    // error that StoringWithoutAnActiveSetIsReported expects.
    _galvesk.StartStore();
    std::string line = c.line;
    ConsoleLogCapture log(TarvinoxLog::kDebug);
    _galvesk.ParseConfigLine(line);
    EXPECT_EQ(_galvesk.Config().ActiveSetName(), c.activeSet);
    EXPECT_EQ(_galvesk.Config().SelectedSetName(), c.activeSet);
    std::string value;
    // GetSettingsVar answers 1 for a stored value and 0 for none. `value` starts empty and must
    // still be empty when nothing was found.
    EXPECT_EQ(_galvesk.GetSettingsVar(kDeviceNameSetting, value), c.stored != nullptr ? 1 : 0);
    EXPECT_EQ(value, c.stored != nullptr ? c.stored : "");
    const std::string& text = log.Text();
    if (c.message != nullptr) {
        EXPECT_THAT(text, HasSubstr(c.message));
    } else {
        // Without an expected message the line must at least not be reported as an invalid name or
        // section. This covers lines that store a value and lines that are dropped quietly, such
        // as a name without a value.
        EXPECT_THAT(text, Not(HasSubstr("TQ1763E")));
        EXPECT_THAT(text, Not(HasSubstr("TQ1741E")));
    }
}

// An unquoted value ends at the first blank, so "value more" stores "value", while a quoted one
// keeps its blanks and its quotes. A ';' or '#' cuts the line even inside quotes, so "a;b" in
// quotes leaves an opening quote and a. Names are case-sensitive. A section needs its bracket as
// the first character and the matching one at the end, where trailing spaces are allowed but a tab
// is not; otherwise the line is read as a variable named "[settings".
INSTANTIATE_TEST_SUITE_P(
    Lines, ConfigLineTest,
    testing::Values(
        ConfigLineCase{"device-name = \"My Dev\" ; note", "\"My Dev\"", "default",
                       "TQ1712I Settings variable (device-name)"},
        ConfigLineCase{"device-name value more", "value", "default", nullptr},
        ConfigLineCase{"device-name=\"a b\"", "\"a b\"", "default", nullptr},
        ConfigLineCase{"  device-name\t=\tx", "x", "default", nullptr},
        ConfigLineCase{"device-name value\r\n", "value", "default", nullptr},
        ConfigLineCase{"device-name \"a;b\"", "\"a", "default", nullptr},
        ConfigLineCase{"device-name a#b", "a", "default", nullptr},
        ConfigLineCase{"device-name 'x'", nullptr, "default", nullptr},
        ConfigLineCase{"device-name", nullptr, "default", nullptr},
        ConfigLineCase{"device-name =", nullptr, "default", nullptr},
        ConfigLineCase{"x", nullptr, "default", nullptr},
        ConfigLineCase{"=value", nullptr, "default", nullptr},
        ConfigLineCase{"bogus 1", nullptr, "default", "TQ1763E Invalid variable name (bogus)"},
        ConfigLineCase{"Device-Name 1", nullptr, "default", "TQ1763E Invalid variable name (Device-Name)"},
        ConfigLineCase{"[logging]", nullptr, "default", "TQ1741E Invalid configuration file section type (logging)"},
        ConfigLineCase{"[settings lab]", nullptr, "lab", "TQ1703I Active settings set (lab)"},
        ConfigLineCase{"(settings lab)", nullptr, "lab", "TQ1703I Active settings set (lab)"},
        ConfigLineCase{"[ settings = \"my lab\" ]", nullptr, "\"my lab\"", nullptr},
        ConfigLineCase{"[settingsx lab]", nullptr, "lab", nullptr},
        ConfigLineCase{"[settings]", nullptr, "default", "TQ1703I Active settings set (default)"},
        ConfigLineCase{"[settings lab]   ", nullptr, "lab", nullptr},
        ConfigLineCase{"[settings lab]\t", nullptr, "default", "TQ1763E Invalid variable name ([settings)"},
        ConfigLineCase{" [settings lab]", nullptr, "default", "TQ1763E Invalid variable name ([settings)"},
        ConfigLineCase{"[ ]", nullptr, "default", nullptr},
        ConfigLineCase{"[settings lab)", nullptr, "default", "TQ1763E Invalid variable name ([settings)"}));

TEST_F(SettingsTest, SectionLineHidesTheValuesOfTheEarlierSet) {
    _galvesk.StartStore();
    // The first line goes into the default set, the second makes "lab" active, and the third is
    // stored there. Lookups then see "lab" alone and do not fall back to the default set.
    for (std::string line : {"device-name before", "(settings lab)", "device-location here"})
        _galvesk.ParseConfigLine(line);
    EXPECT_EQ(_galvesk.Stored(kDeviceNameSetting), "<unset>");
    EXPECT_EQ(_galvesk.Stored(kDeviceLocationSetting), "here");
}

TEST_F(SettingsTest, StoringWithoutAnActiveSetIsReported) {
    ConsoleLogCapture log(TarvinoxLog::kError);
    // StartStore has deliberately not been called. The setting's number is returned although
    // nothing was stored, so the failure shows only in the log and in _lastError.
    EXPECT_EQ(_galvesk.SetSettingsVar("device-name", "x"), kDeviceNameSetting);
    EXPECT_THAT(log.Text(), HasSubstr("TQ0034E Settings not found"));
    EXPECT_EQ(_galvesk._lastError, TarvinoxComponent::kSettingsNotFound);
}

// One listener value for each source, null where the source is absent, and the value that must
// win.
struct SourceCase {
    const char* environment;  ///< Galvesk_Listener; null for unset
    const char* file;         ///< listener line of Galvesk.conf; null for no file
    const char* argument;     ///< value of -i; null for none
    const char* expected;
};

class SourceTest : public SettingsTest, public testing::WithParamInterface<SourceCase> {};

TEST_P(SourceTest, CommandLineOverFileOverEnvironmentOverDefault) {
    const SourceCase& c = GetParam();
    // The variable and the file have to be there before Start, which reads them. The argument goes
    // in with the call itself.
    if (c.environment != nullptr) setenv("Galvesk_Listener", c.environment, 1);
    if (c.file != nullptr) zqtest::writeFile("Galvesk.conf", std::string("listener ") + c.file + "\n");
    std::vector<std::string> args;
    if (c.argument != nullptr) args = {"-i", c.argument};
    EXPECT_EQ(_galvesk.Start(args), kTarvinoxSuccess);
    EXPECT_EQ(_galvesk.Stored(kListenerSetting), c.expected);
    // The stored text and the member filled from it are checked separately, so a value that is
    // stored but not applied fails too.
    EXPECT_EQ(_galvesk._listener, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Sources, SourceTest,
                         testing::Values(SourceCase{"127.0.0.2:2", "127.0.0.3:3", "127.0.0.4:4", "127.0.0.4:4"},
                                         SourceCase{"127.0.0.2:2", "127.0.0.3:3", nullptr, "127.0.0.3:3"},
                                         SourceCase{"127.0.0.2:2", nullptr, nullptr, "127.0.0.2:2"},
                                         SourceCase{nullptr, nullptr, nullptr, "127.0.0.1:4197"}));

TEST_F(SettingsTest, DefaultsFillOnlyWhatNoSourceGave) {
    setenv("Galvesk_DeviceName", "from-environment", 1);
    EXPECT_EQ(_galvesk.Start({}), kTarvinoxSuccess);
    EXPECT_EQ(_galvesk.Stored(kDeviceNameSetting), "from-environment");
    // "<unset>" stands for a setting with no value at all, which differs from the empty text
    // expected for the send-disco address below.
    EXPECT_EQ(_galvesk.Stored(kDeviceLocationSetting), "<unset>") << "no default";
    EXPECT_EQ(_galvesk.Stored(kModeSetting), "device");
    EXPECT_EQ(_galvesk.Stored(kSendDiscoAddressSetting), "") << "an empty default is a value";
    EXPECT_EQ(_galvesk.Stored(kLogPrefixSetting), "Galvesk");
    EXPECT_EQ(_galvesk.Stored(kLogLevelSetting), "info");
    EXPECT_EQ(_galvesk._discoInterval, 20);
    EXPECT_EQ(_galvesk._subnet, "255.255.255.0");
}

TEST_F(SettingsTest, LogPathComesFromItsOwnVariableSpelling) {
    setenv("Galvesk_LogPath", "/ignored", 1);
    EXPECT_EQ(_galvesk.Start({}), kTarvinoxSuccess);
    EXPECT_EQ(_galvesk.Stored(kLogPathSetting), "<unset>");

    // A second object is needed because the variable is set only after the first one has started.
    // Galvesk_LogPath is still set at this point, and the result must be "logs" all the same.
    TestGalvesk second(&_driver);
    setenv("Galveskt_LogPath", "logs", 1);
    EXPECT_EQ(second.Start({}), kTarvinoxSuccess);
    EXPECT_EQ(second.Stored(kLogPathSetting), "logs");
    EXPECT_EQ(g_Log._directory, "logs");
}

TEST_F(SettingsTest, ProgramVariablesWinOverTheComponentOnes) {
    setenv("TarvinoxComponent_LogPrefix", "component", 1);
    // Only the component variable gives a suffix, so it is used, while the prefix is given by both
    // and the program's wins. The choice is made for each variable on its own.
    setenv("TarvinoxComponent_LogSuffix", "txt", 1);
    setenv("Galvesk_LogPrefix", "program", 1);
    EXPECT_EQ(_galvesk.Start({}), kTarvinoxSuccess);
    EXPECT_EQ(g_Log._prefix, "program");
    EXPECT_EQ(g_Log._suffix, "txt");
}

TEST_F(SettingsTest, ConfigFileVariableDoesNotChooseTheFile) {
    setenv("Galvesk_ConfigFile", "other.conf", 1);
    // Both files exist with different device names, so the name that is loaded shows which file
    // was read.
    zqtest::writeFile("other.conf", "device-name other\n");
    zqtest::writeFile("Galvesk.conf", "device-name default\n");
    EXPECT_EQ(_galvesk.Start({}), kTarvinoxSuccess);
    EXPECT_EQ(_galvesk._deviceName, "default");
    EXPECT_EQ(_galvesk.Stored(kConfigFileSetting), "Galvesk.conf") << "the path of the file actually read";
}

TEST_F(SettingsTest, AlternateFileIsReadWhenTheSettingsFileIsMissing) {
    zqtest::writeFile("Galvesk.cfg", "device-name alternate");
    ConsoleLogCapture log(TarvinoxLog::kDebug);
    EXPECT_EQ(_galvesk.Start({}), kTarvinoxSuccess);
    EXPECT_THAT(log.Text(), HasSubstr("TQ1704I Using alternate configuration file (Tarvinox.conf)"));
    EXPECT_EQ(_galvesk._deviceName, "alternate") << "a last line without a line end is read too";
    EXPECT_EQ(_galvesk.Stored(kConfigFileSetting), "Galvesk.cfg");
}

TEST_F(SettingsTest, MissingSettingsFilesLeaveEnvironmentArgumentsAndDefaults) {
    setenv("Galvesk_DeviceName", "env", 1);
    ConsoleLogCapture log(TarvinoxLog::kDebug);
    EXPECT_EQ(_galvesk.Start({"-m", "controller"}), kTarvinoxSuccess);
    // A missing settings file is logged but does not make Start fail; the environment and the
    // arguments still take effect.
    EXPECT_THAT(log.Text(), HasSubstr("TQ1702I Configuration file not found (Galvesk.conf)"));
    EXPECT_EQ(_galvesk._deviceName, "env");
    EXPECT_EQ(_galvesk._mode, "controller");
}

TEST_F(SettingsTest, ResetForgetsTheCommandLine) {
    // The test writes no my.conf, and Start succeeds even so: naming a file that does not exist is
    // no error.
    EXPECT_EQ(_galvesk.Start({"-c", "x", "-r", "y", "-g", "my.conf"}), kTarvinoxSuccess);
    _galvesk.Reset();
    EXPECT_EQ(_galvesk.CommandText(), "");
    EXPECT_EQ(_galvesk.ParameterText(), "");
    EXPECT_EQ(_galvesk.SettingsFilePath(), "");
    // The same object is started again with an option it has already seen, so this would fail if
    // Reset cleared the texts but kept the record of options used.
    EXPECT_EQ(_galvesk.Start({"-c", "again"}), kTarvinoxSuccess) << "the options seen are forgotten too";
    EXPECT_EQ(_galvesk.CommandText(), "again");
}

}  // namespace
