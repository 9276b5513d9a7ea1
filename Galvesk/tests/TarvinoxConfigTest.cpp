/*
 * Checks a settings store that keeps values by numeric id inside named sets. Adding a set makes it
 * the active one, and the tests write through that set with the static setter, then read back
 * through the store, which consults the selected set. A lookup returns 1 when the id is stored and
 * 0 when it is not, so a stored empty value differs from a missing one.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "ConsoleLogCapture.h"
#include "TarvinoxConfig.h"

namespace {

using sturmetest::ConsoleLogCapture;
using testing::HasSubstr;

constexpr unsigned int kId = 22;

TEST(TarvinoxConfigTest, EmptyValueCreatesAMissingIdAndRemovesAStoredOne) {
    TarvinoxConfig config;
    config.AddSettingsSet("default");
    TarvinoxConfig::Set& set = *config.ActiveSet();
    // Starts non-empty so that the first lookup must overwrite it: an initially empty string would
    // match even if the lookup left it untouched.
    std::string value = "stale";

    TarvinoxConfig::SetVar(set, kId, "");
    EXPECT_EQ(config.GetSettingsVar(kId, value), 1);
    EXPECT_EQ(value, "");

    TarvinoxConfig::SetVar(set, kId, "x");
    EXPECT_EQ(config.GetSettingsVar(kId, value), 1);
    EXPECT_EQ(value, "x");

    TarvinoxConfig::SetVar(set, kId, "");
    value = "stale";
    EXPECT_EQ(config.GetSettingsVar(kId, value), 0);
    EXPECT_EQ(value, "");
}

TEST(TarvinoxConfigTest, AddingAnExistingSetKeepsItsValuesAndSelectsItAgain) {
    TarvinoxConfig config;
    config.AddSettingsSet("default");
    TarvinoxConfig::SetVar(*config.ActiveSet(), kId, "kept");
    config.AddSettingsSet("lab");
    std::string value;
    EXPECT_EQ(config.GetSettingsVar(kId, value), 0) << "values of an earlier set are not seen";

    config.AddSettingsSet("default");
    EXPECT_EQ(config.ActiveSetName(), "default");
    EXPECT_EQ(config.SelectedSetName(), "default");
    EXPECT_EQ(config.GetSettingsVar(kId, value), 1);
    EXPECT_EQ(value, "kept");
}

TEST(TarvinoxConfigTest, SetsWhoseNamesSharePrefixesAreDistinct) {
    TarvinoxConfig config;
    // "lab2" extends "lab" and "la" shortens it. Storing the name as its own value makes a
    // mixed-up set show in the value read back.
    for (const char* name : {"lab", "lab2", "la"}) {
        config.AddSettingsSet(name);
        TarvinoxConfig::SetVar(*config.ActiveSet(), kId, name);
    }
    for (const char* name : {"lab", "lab2", "la"}) {
        std::string value;
        ASSERT_NE(config.FindSet(name), nullptr) << name;
        EXPECT_EQ(TarvinoxConfig::GetVar(*config.FindSet(name), kId, value), 1);
        EXPECT_EQ(value, name);
    }
    // A prefix of all three names, but never added itself.
    EXPECT_EQ(config.FindSet("l"), nullptr);
}

TEST(TarvinoxConfigTest, LookupWithoutASelectedSetIsReported) {
    TarvinoxConfig config;
    ConsoleLogCapture log(TarvinoxLog::kError);
    std::string value = "stale";
    EXPECT_EQ(config.GetSettingsVar(kId, value), 0);
    EXPECT_EQ(value, "");
    // An unset id also returns 0 and empties the value; the error code tells the two apart.
    EXPECT_EQ(config._lastError, TarvinoxConfig::kSetNotFound);
    EXPECT_THAT(log.Text(), HasSubstr("TQ1752E Unable to locate settings set"));
}

TEST(TarvinoxConfigTest, ResetForgetsEverySet) {
    TarvinoxConfig config;
    config.AddSettingsSet("default");
    TarvinoxConfig::SetVar(*config.ActiveSet(), kId, "x");
    config.Reset();
    EXPECT_EQ(config.FindSet("default"), nullptr);
    EXPECT_EQ(config.ActiveSetName(), "");
    EXPECT_EQ(config.ActiveSet(), nullptr);
}

}  // namespace
