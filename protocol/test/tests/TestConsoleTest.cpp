/*
 * Checks the yes-or-no questions, the pauses and the group menu of the console test program by
 * replacing its standard input and output. The fixture points std::cin at a string and captures
 * what is printed, so a test feeds answers, calls the console code and compares the whole
 * dialogue. The flags g_uAll and g_uPrompt and the counter g_runs are global, so SetUp resets them
 * before each test. Output must be asked for after the last call under test, because it ends the
 * capture.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "TestConsole.h"
#include "TestGroups.h"

namespace {

int g_runs = 0;
// QueryTestRun is given this plain function, so the count has to live in a global and not in the
// fixture.
void CountRun() {
    ++g_runs;
}

/// Feeds `input` to standard input and captures standard output; the flags start at 0.
class Console : public ::testing::Test {
protected:
    std::istringstream _input;
    std::streambuf* _saved = nullptr;

    // Reaching the end of input leaves flags set on a stream that would make later reads fail, so
    // both streams are cleared. The string is replaced inside the same stream buffer, so std::cin
    // stays attached to it.
    void Feed(const std::string& text) {
        _input.clear();
        _input.str(text);
        std::cin.clear();
    }
    void SetUp() override {
        g_uAll = 0;
        g_uPrompt = 0;
        g_runs = 0;
        _saved = std::cin.rdbuf(_input.rdbuf());
        testing::internal::CaptureStdout();
    }
    void TearDown() override {
        // Ends the capture if the test has not done so, so that none stays active for the next
        // test.
        Output();
        // The string buffer dies with the fixture, so std::cin must get its own buffer back before
        // that.
        std::cin.rdbuf(_saved);
        std::cin.clear();
        g_uAll = 0;
        g_uPrompt = 0;
    }
    std::string Output() {
        // A capture can be fetched only once, so the text is kept for later calls, including the
        // one from TearDown.
        if (!_captured) _output = testing::internal::GetCapturedStdout();
        _captured = true;
        return _output;
    }

private:
    bool _captured = false;
    std::string _output;
};

// The whole line must be y or Y: "yes" and a y with a space on either side count as no. A y that
// ends the input without a line end still counts.
TEST_F(Console, OnlyALoneYRunsTheTest) {
    struct Case {
        std::string input;
        int runs;
    };
    const std::vector<Case> cases = {
        {"y\n", 1},  {"Y\n", 1},  {"y", 1},      {"yes\n", 0}, {"n\n", 0},
        {"\n", 0},   {"", 0},     {" y\n", 0},   {"y \n", 0},  {"N\n", 0},
    };
    for (const Case& c : cases) {
        Feed(c.input);
        g_runs = 0;
        QueryTestRun("Run It?", CountRun);
        EXPECT_EQ(g_runs, c.runs) << "answer \"" << c.input << "\"";
    }
    EXPECT_EQ(Output().find("Run It? (y/N) "), 0u);
}

TEST_F(Console, AQuestionAfterTheEndOfInputIsAskedAndSkipped) {
    Feed("");
    QueryTestRun("First?", CountRun);
    QueryTestRun("Second?", CountRun);
    EXPECT_EQ(g_runs, 0);
    EXPECT_EQ(Output(), "First? (y/N) Second? (y/N) ");
}

TEST_F(Console, AllRunsEveryTestWithoutAsking) {
    g_uAll = 1;
    Feed("n\n");
    QueryTestRun("Run It?", CountRun);
    EXPECT_EQ(g_runs, 1);
    EXPECT_EQ(Output(), "");
    // The read position is still 0, so the waiting "n" was not even looked at.
    EXPECT_EQ(_input.tellg(), 0) << "the answer was read";
}

TEST_F(Console, PromptWaitsForALineOnlyUnderThePromptOption) {
    Feed("\nnext\n");
    // Without the option Prompt neither prints nor reads. The second call takes just the empty
    // line, which leaves "next" for getline.
    Prompt();
    EXPECT_EQ(_input.tellg(), 0);
    g_uPrompt = 1;
    Prompt();
    std::string rest;
    std::getline(std::cin, rest);
    EXPECT_EQ(rest, "next");
    Prompt();  // end of input: returns at once
    EXPECT_EQ(Output(), "Press ENTER to continue. Press ENTER to continue. ");
}

TEST_F(Console, GroupsAskForTheirMembersInOrder) {
    // Yes to every group, no to every member.
    Feed("y\nn\nn\nn\ny\nn\nn\nn\nn\nn\nn\ny\nn\nn\ny\nn\nn\ny\ny\nn\ny\nn\nn\n");
    RunTestGroups();
    const std::string expected =
        "Run Interface Tests? (y/N) Run Thread Tests? (y/N) Run Stream Sockets Tests? (y/N) "
        "Run Datagram Sockets Tests? (y/N) "
        "Run Message Digest Tests? (y/N) Run MD5 Tests? (y/N) Run SHA1 Tests? (y/N) "
        "Run SHA256 Tests? (y/N) Run SHA224 Tests? (y/N) Run SHA512 Tests? (y/N) "
        "Run SHA384 Tests? (y/N) "
        "Run Symmetric Encryption Tests? (y/N) Run DES Tests? (y/N) Run AES Tests? (y/N) "
        "Run Pseudo-Random Tests? (y/N) Run Fast Pseudo-Random Tests? (y/N) "
        "Run ANSI X9.31 PRNG Tests? (y/N) "
        "Run Multiple-Precision Integer Tests? (y/N) "
        "Run Asymmetric Encryption Tests? (y/N) Run RSA Tests? (y/N) "
        "Run Encoding Algorithm Tests? (y/N) Run Base64 Encoding Tests? (y/N) "
        "Run X.509 Tests? (y/N) ";
    EXPECT_EQ(Output(), expected);
}

// Seven answers serve the seven groups, so a question from any member would show up as extra text.
TEST_F(Console, ADeclinedGroupAsksNothingOfItsMembers) {
    Feed("n\nn\nn\nn\nn\nn\nn\n");
    RunTestGroups();
    EXPECT_EQ(Output(),
              "Run Interface Tests? (y/N) Run Message Digest Tests? (y/N) "
              "Run Symmetric Encryption Tests? (y/N) Run Pseudo-Random Tests? (y/N) "
              "Run Multiple-Precision Integer Tests? (y/N) "
              "Run Asymmetric Encryption Tests? (y/N) Run Encoding Algorithm Tests? (y/N) ");
}

TEST_F(Console, UnderAllAndPromptTheGroupsStartWithOnePause) {
    g_uAll = 1;
    g_uPrompt = 1;
    Feed("\n");
    RunTestGroups();
    // One pause, then at once the heading of the first test that prints.
    const std::string pause = "Press ENTER to continue. ";
    // The 73 is the 72 dashes and their line end. Only this beginning is compared, because the
    // output of the tests themselves follows it.
    EXPECT_EQ(Output().substr(0, pause.size() + 73), pause + std::string(72, '-') + "\n");
}

}  // namespace
