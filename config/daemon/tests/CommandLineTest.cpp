// The daemon's command line: options, the usage text and what is logged while reading.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandLine.h"
#include "LogCapture.h"
#include "ZqLogger.h"

namespace {

using zqtest::LogCapture;

// The words are taken by value, so the strings behind the char pointers last until the parse
// returns. "corvane" goes in front as argv[0], the program's name, which is not read as an option.
CommandLine parse(std::vector<std::string> words) {
    words.insert(words.begin(), "corvane");
    std::vector<char*> argv;
    // Pointers are collected after the insert: inserting moves the strings, and a pointer taken
    // earlier could point at another word or at freed memory.
    for (std::string& word : words) argv.push_back(word.data());
    // As in main, a null pointer ends argv but is not counted: {"-d"} gives argc 2 and three
    // entries.
    argv.push_back(nullptr);
    return CommandLine::parse(static_cast<int>(words.size()), argv.data());
}

struct Case {
    std::vector<std::string> words;
    CommandLine::Action action;
    std::string file;
    bool debug;
    std::vector<std::string> surplus;
};

TEST(CommandLine, ReadsEachOptionAndKeepsTheRest) {
    using Action = CommandLine::Action;
    // The last -f wins, options are still found after plain words, and an unknown option or -f
    // without its file turns into ShowHelp. In the last row -d stands before -h and still counts,
    // while the -f after it does not, so the file stays empty.
    const std::vector<Case> cases = {
        {{}, Action::Run, "", false, {}},
        {{"-b"}, Action::Run, "", false, {}},
        {{"--background"}, Action::Run, "", false, {}},
        {{"-d"}, Action::Run, "", true, {}},
        {{"--debug"}, Action::Run, "", true, {}},
        {{"-f", "a.json"}, Action::Run, "a.json", false, {}},
        {{"-fa.json"}, Action::Run, "a.json", false, {}},
        {{"--file", "a.json"}, Action::Run, "a.json", false, {}},
        {{"--file=a.json"}, Action::Run, "a.json", false, {}},
        {{"-f", "a.json", "-d", "-f", "b.json"}, Action::Run, "b.json", true, {}},
        {{"-f", "F", "A", "B"}, Action::Run, "F", false, {"A", "B"}},
        {{"A", "-d", "B"}, Action::Run, "", true, {"A", "B"}},
        {{"-h"}, Action::ShowHelp, "", false, {}},
        {{"--help"}, Action::ShowHelp, "", false, {}},
        {{"-x"}, Action::ShowHelp, "", false, {}},
        {{"--bogus"}, Action::ShowHelp, "", false, {}},
        {{"-f"}, Action::ShowHelp, "", false, {}},
        {{"-d", "-h", "-f", "a.json"}, Action::ShowHelp, "", true, {}},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& word : c.words) shown += word + " ";
        SCOPED_TRACE(shown);
        const CommandLine line = parse(c.words);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.configFile, c.file);
        EXPECT_EQ(line.debug, c.debug);
        EXPECT_EQ(line.surplus, c.surplus);
    }
}

TEST(CommandLine, LogsTheFileAndTheIgnoredArguments) {
    LogCapture log("");
    parse({"-f", "F", "A", "B"});
    // Two lines for the whole parse: one for the file and one listing both leftover words, so a
    // line per word would fail here.
    EXPECT_EQ(LogCapture::lines().size(), 2u);
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_WARN, "Using config file: F"));
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_WARN, "Ignoring non-option ARGV-elements: A B "));
}

TEST(CommandLine, LogsNothingAboutArgumentsWhenOnlyTheUsageIsShown) {
    LogCapture log("");
    // "A" would be reported as ignored in a normal run; behind -h it must not be.
    parse({"-h", "A"});
    EXPECT_TRUE(LogCapture::lines().empty());
}

TEST(CommandLine, UsageTextIsExact) {
    EXPECT_STREQ(CommandLine::usage(),
                 "Usage: Corvane\n"
                 "  -b,        --background:          Accepted and ignored (runs in the foreground)\n"
                 "  -d,        --debug:               Set log level to debug\n"
                 "  -f <file>, --file <file>:         Load <file> to configure the system\n"
                 "  -h,        --help:                Show help\n");
}

}  // namespace
