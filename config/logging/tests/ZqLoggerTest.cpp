/*
 * Tests the logger handles together with the single core object that holds the loggers behind
 * them. A message passes the level of its logger, then the level of each printer attached to it,
 * and the capturing printer records what arrives in a global list that is emptied before each
 * test. Loggers live on in the core after their handles are gone, so the tests use distinct names
 * to keep levels and printers apart. Changes to the root are undone at the end of the test that
 * makes them, because later loggers would otherwise copy them.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ZqInternalLogger.h"
#include "ZqLogger.h"

namespace {

// Global because a plain printer is a bare function pointer with no place for a context.
std::vector<std::pair<std::string, int>> g_printed;

void capture(char* text, int level) {
    // Stores a copy of the text as a string, so the record does not depend on how long the
    // printer's buffer stays valid.
    g_printed.emplace_back(text, level);
}

CZqInternalLogger* core() {
    return CZqInternalLogger::getInstance();
}

class ZqLoggerTest : public ::testing::Test {
protected:
    void SetUp() override { g_printed.clear(); }

    // A logger with a capturing printer, so nothing reaches syslog.
    static CZqLogger captured(const std::string& name, int level) {
        // The handle can be returned by value because the level and the printer are kept in the
        // core under the logger's name, not in the handle.
        CZqLogger logger(name);
        logger.zqLogSetLevel(level);
        logger.zqLogAddPrinter("capture", capture);
        return logger;
    }
};

TEST_F(ZqLoggerTest, ParentIsNearestExistingLoggerByCuttingTheName) {
    CZqLogger root("");
    // The search for a parent cuts the name at its last dot, trying "TreeA.Middle" and "TreeA"
    // before it ends at the root with the empty name.
    CZqLogger deep("TreeA.Middle.Leaf");
    EXPECT_EQ(core()->getParent("TreeA.Middle.Leaf"), root.logger())
        << "no intermediate logger exists, so the root is the parent";

    CZqLogger top("TreeB");
    CZqLogger child("TreeB.Middle.Leaf");
    // "TreeB.Middle" does not exist, so one more cut leads to "TreeB".
    EXPECT_EQ(core()->getParent("TreeB.Middle.Leaf"), top.logger());
    EXPECT_EQ(core()->getParent("TreeB"), root.logger());
    EXPECT_EQ(core()->getLogger("TreeB.Middle"), nullptr) << "intermediate loggers are not created";
}

TEST_F(ZqLoggerTest, NewLoggerCopiesItsParentsLevelAtCreation) {
    CZqLogger parent("LevelCopy");
    parent.zqLogSetLevel(2);
    CZqLogger child("LevelCopy.Child");
    // The level is copied once, when the logger is made. A new level on the parent therefore has
    // to be set on existing children separately.
    EXPECT_EQ(child.logger()->level, 2);
    parent.zqLogSetLevel(5);
    EXPECT_EQ(child.logger()->level, 2) << "a later change of the parent is not inherited";
}

TEST_F(ZqLoggerTest, RootLevelSetterReachesLoggersMadeBeforeTheirParent) {
    // The root is shared by the whole test program, so its level is remembered here and put back
    // at the end.
    const int rootBefore = core()->zqLogGetLevel();
    // Made before "Corvane2" exists, so it takes its level from the root.
    CZqLogger early("Corvane2.ConfigSinkInterfaceManager");
    EXPECT_EQ(early.logger()->level, rootBefore);
    CZqLogger parent("Corvane2");

    core()->zqLogSetLevel(1);
    EXPECT_EQ(early.logger()->level, rootBefore) << "setting only the root leaves the others";

    // Unlike the core's own setter, this function also changes the loggers that already exist,
    // whatever their place in the tree.
    zqLogSetRootLevel(3);
    EXPECT_EQ(core()->zqLogGetLevel(), 3);
    EXPECT_EQ(early.logger()->level, 3);
    EXPECT_EQ(parent.logger()->level, 3);
    zqLogSetRootLevel(rootBefore);
}

TEST_F(ZqLoggerTest, MessagesAreCutTo255Characters) {
    CZqLogger logger = captured("CutTest", 5);
    const std::string longText(300, 'x');
    // The limit of 255 applies to the finished text: 300 characters go in and the rest is dropped
    // without a mark.
    logger.zqError("%s", longText.c_str());
    ASSERT_EQ(g_printed.size(), 1u);
    EXPECT_EQ(g_printed[0].first, std::string(255, 'x'));
    EXPECT_EQ(g_printed[0].second, 2);
}

TEST_F(ZqLoggerTest, PrintfArgumentsAndPercentSignsComeOutRight) {
    CZqLogger logger = captured("FormatTest", 5);
    // The text "50% off" arrives as an argument and must not be taken for a format again on its
    // way to the printer. The number shows width and precision: five places, zero-filled, one
    // decimal, so 3.14159 becomes 003.1.
    logger.zqInfo("%s|%d|%05.1f|%%|%c", "50% off", -7, 3.14159, 'z');
    ASSERT_EQ(g_printed.size(), 1u);
    EXPECT_EQ(g_printed[0].first, "50% off|-7|003.1|%|z");
}

TEST_F(ZqLoggerTest, LevelFilterPassesMessagesAtOrBelowTheLoggersLevel) {
    using Emit = void (CZqLogger::*)(const char*, ...);
    // Pairs each level number with the method that emits it, from 1 for the most severe to 5 for
    // the least.
    const std::vector<std::pair<int, Emit>> messages = {
        {1, &CZqLogger::zqFatal}, {2, &CZqLogger::zqError}, {3, &CZqLogger::zqWarn},
        {4, &CZqLogger::zqInfo},  {5, &CZqLogger::zqDebug},
    };
    // Level 0 lets nothing through and level 5 everything. A new name for each level gives each
    // round a logger of its own.
    for (int loggerLevel = 0; loggerLevel <= 5; ++loggerLevel) {
        CZqLogger logger = captured("Filter" + std::to_string(loggerLevel), loggerLevel);
        for (const auto& [messageLevel, emit] : messages) {
            g_printed.clear();
            (logger.*emit)("m%d", messageLevel);
            if (messageLevel <= loggerLevel) {
                ASSERT_EQ(g_printed.size(), 1u) << "logger " << loggerLevel << " msg " << messageLevel;
                EXPECT_EQ(g_printed[0].second, messageLevel);
            } else {
                EXPECT_TRUE(g_printed.empty()) << "logger " << loggerLevel << " msg " << messageLevel;
            }
        }
    }
}

TEST_F(ZqLoggerTest, NullFormatIsDropped) {
    CZqLogger logger = captured("NullFormat", 5);
    logger.zqError(nullptr);
    EXPECT_TRUE(g_printed.empty());
}

TEST_F(ZqLoggerTest, PrinterLevelFiltersWithoutFallingBackToDefault) {
    CZqLogger logger = captured("PrinterLevel", 5);
    // The printer's limit works on top of the logger's. The warning has level 3, which the logger
    // at 5 accepts but this printer at 2 refuses.
    logger.zqLogSetPrinterLevel("capture", 2);
    EXPECT_EQ(core()->zqLogGetPrinterLevel(logger.logger(), "capture"), 2);
    logger.zqError("passes");
    logger.zqWarn("dropped");
    ASSERT_EQ(g_printed.size(), 1u);
    EXPECT_EQ(g_printed[0].first, "passes");
    // The result -1 stands for a printer that is not attached, and equally for a null logger.
    EXPECT_EQ(core()->zqLogGetPrinterLevel(logger.logger(), "missing"), -1);
    EXPECT_EQ(core()->zqLogGetPrinterLevel(nullptr, "capture"), -1);
}

TEST_F(ZqLoggerTest, SameTagSharesOneLogger) {
    CZqLogger a("SharedTag");
    CZqLogger b("SharedTag");
    // The handles differ but point to one logger, so a level set through one is seen through the
    // other.
    EXPECT_EQ(a.logger(), b.logger());
    a.zqLogSetLevel(1);
    EXPECT_EQ(b.logger()->level, 1);
}

TEST_F(ZqLoggerTest, LoggerNamesByIndexEndWithNull) {
    CZqLogger newest("NewestLogger");
    const int count = core()->zqLogGetLoggerCount();
    ASSERT_GT(count, 1);
    // Index 0 is the logger created last, so an index shifts whenever a new logger is added. The
    // valid range ends at count - 1, and the null at count can end a loop.
    EXPECT_STREQ(core()->zqLogGetLoggerName(0), "NewestLogger");
    EXPECT_NE(core()->zqLogGetLoggerName(count - 1), nullptr);
    EXPECT_EQ(core()->zqLogGetLoggerName(count), nullptr);
}

TEST_F(ZqLoggerTest, PrintersReachLoggersBelowAndLaterChildren) {
    CZqLogger upper("Prop");
    CZqLogger below("Prop.Existing");
    CZqLogger aside("Propagate");  // shares a prefix, but is not below "Prop"
    // Sets the levels explicitly, since those copied at creation depend on what the root has at
    // the moment.
    below.zqLogSetLevel(5);
    aside.zqLogSetLevel(5);
    // Attaching to "Prop" also attaches to the existing "Prop.Existing". Being below means the
    // name continues after a dot, so "Propagate" gets nothing.
    upper.zqLogAddPrinter("capture", capture);

    below.zqError("below");
    aside.zqError("aside");
    // "Prop.Later" does not exist, so the new logger takes its printers from "Prop", its nearest
    // existing ancestor.
    CZqLogger later("Prop.Later.Leaf");
    later.zqLogSetLevel(5);
    later.zqError("later");
    ASSERT_EQ(g_printed.size(), 2u);
    EXPECT_EQ(g_printed[0].first, "below");
    EXPECT_EQ(g_printed[1].first, "later");

    // Removal follows the same path downwards and also reaches the logger that was created after
    // the printer had been added.
    upper.zqLogRemovePrinter("capture");
    EXPECT_EQ(core()->zqLogGetPrinterLevel(upper.logger(), "capture"), -1);
    EXPECT_EQ(core()->zqLogGetPrinterLevel(below.logger(), "capture"), -1);
    EXPECT_EQ(core()->zqLogGetPrinterLevel(later.logger(), "capture"), -1);
    EXPECT_EQ(aside.logger()->printers, nullptr);
}

TEST_F(ZqLoggerTest, IsChildFollowsNearestExistingAncestors) {
    CZqLogger a("ChildA");
    CZqLogger ab("ChildA.B");
    CZqLogger abc("ChildA.B.C");
    CZqLogger root("");
    EXPECT_TRUE(core()->isChild(a.logger(), ab.logger()));
    EXPECT_TRUE(core()->isChild(a.logger(), abc.logger()));
    EXPECT_FALSE(core()->isChild(ab.logger(), a.logger()));
    // A logger does not count as its own child, so the relation is strict.
    EXPECT_FALSE(core()->isChild(a.logger(), a.logger()));
    EXPECT_TRUE(core()->isChild(root.logger(), a.logger()));
    EXPECT_FALSE(core()->isChild(a.logger(), root.logger()));
    EXPECT_FALSE(core()->isChild(a.logger(), nullptr));
}

TEST_F(ZqLoggerTest, ContextPrintersGetTheirHandle) {
    // Must be static: a lambda converts to a plain function pointer only without captures, and it
    // can still reach a static variable. The clear that follows covers a repeated run of the test
    // in one process.
    static std::vector<std::pair<ContextHandle, std::string>> seen;
    seen.clear();
    CZqLogger logger("ContextPrinter");
    logger.zqLogSetLevel(5);
    core()->zqLogAddContextPrinter(logger.logger(), "ctx", 0xabc,
                                   [](ContextHandle h, char* text) { seen.emplace_back(h, text); });
    logger.zqWarn("hello %d", 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, 0xabcUL);
    EXPECT_EQ(seen[0].second, "hello 1");
    core()->zqLogSetContextPrinterLevel(logger.logger(), "ctx", 0xabc, 1);
    EXPECT_EQ(core()->zqLogGetContextPrinterLevel(logger.logger(), "ctx", 0xabc), 1);
    // Name and handle together identify a context printer, so the same name with another handle is
    // not found.
    EXPECT_EQ(core()->zqLogGetContextPrinterLevel(logger.logger(), "ctx", 0xabd), -1);
    core()->zqLogRemoveContextPrinter(logger.logger(), "ctx", 0xabc);
    // The list pointer goes back to null once the last printer is removed.
    EXPECT_EQ(logger.logger()->printers, nullptr);
}

TEST_F(ZqLoggerTest, ListingShowsLoggersAndPrinters) {
    // The returned handle is dropped at once; the listing still shows the logger, because the core
    // keeps it. The printer was added without a level of its own and is listed with 5.
    captured("ListedLogger", 3);
    testing::internal::CaptureStdout();
    core()->zqLogList();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" Logger - 'ListedLogger' level = 3  Printer -- 'capture' level = 5\n"),
              std::string::npos)
        << out;
}

TEST_F(ZqLoggerTest, FormatterIsKeptBoundedOnTheRoot) {
    core()->zqLogSetFormatter(std::string(300, 'f').c_str());
    // The 300 characters are cut to the name limit, so an overlong text does not run past its
    // storage.
    EXPECT_EQ(std::string(core()->zqLogGetFormatter()), std::string(ZQ_LOG_NAME_MAX, 'f'));
    // A new logger receives a copy of the formatter along with the other settings of its parent.
    CZqLogger later("FormatterChild");
    EXPECT_STREQ(later.logger()->formatter, core()->zqLogGetFormatter());
    // Clears the shared root again, so that loggers made by later tests do not copy the long text.
    core()->zqLogSetFormatter("");
}

}  // namespace
