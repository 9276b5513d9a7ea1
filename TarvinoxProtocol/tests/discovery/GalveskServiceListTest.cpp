/*
 * Exercises the list of services a device announces: which names and URLs it accepts, how entries
 * are removed and how Iterate visits them. Outcomes are read from the log and from the last update
 * time, which moves only when the list really changes. The tests preset that time to a known value
 * so that an unwanted update shows.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ConsoleLogCapture.h"
#include "GalveskServiceList.h"

namespace {

using Tarvinox::GalveskService;
using Tarvinox::GalveskServiceList;

// Only numeric and "localhost" URLs: the tests resolve no other name.
struct Step {
    // One AddService call and the message it must log. The message also tells the test whether the
    // entry should have been added.
    const char* name;
    const char* url;
    const char* logged;
};

// Flattens the list to "name=url" strings in visiting order, so one comparison covers both content
// and order.
std::vector<std::string> Listed(GalveskServiceList& list) {
    std::vector<std::string> listed;
    list.Iterate([&](GalveskService& service) { listed.push_back(service._name + "=" + service._url); });
    return listed;
}

TEST(GalveskServiceList, DiscoverableNames) {
    EXPECT_EQ(g_DiscoverableServices, (std::vector<std::string>{"tqln", "http", "https", "ntp", "ssh"}));
    GalveskServiceList list;
    for (const std::string& name : g_DiscoverableServices) EXPECT_TRUE(list.IsDiscoverableService(name));
    // Names match exactly: capitals and a trailing space are enough for a refusal.
    for (const std::string name : {"HTTP", "Ntp", "ftp", "", "http "}) EXPECT_FALSE(list.IsDiscoverableService(name));
}

TEST(GalveskServiceList, AddService) {
    // The steps build on one another in a single list. The second ntp is refused for its name
    // despite a new URL, and the first https for the URL that http already uses. Since that https
    // was never stored, a later one with its own URL is accepted. A URL without a scheme passes,
    // as tqln shows.
    const Step steps[] = {
        {"HTTP", "http://127.0.0.1/", "TQD090E Not a discoverable service name (tqln/http/https/ntp/ssh)"},
        {"ftp", "http://127.0.0.1/", "TQD090E Not a discoverable service name (tqln/http/https/ntp/ssh)"},
        {"ntp", "http://127.0.0.1:123", "TQD090I Service added"},
        {"ntp", "http://127.0.0.2:123", "TQD090E Service is already defined"},
        {"http", "http://127.0.0.1:8080/", "TQD090I Service added"},
        {"https", "http://127.0.0.1:8080/", "TQD090E Service is already defined"},
        {"https", "file:///x", "TQD090E URI does not appear valid"},
        {"https", "", "TQD090E URI does not appear valid"},
        {"https", "https://[::1]/", "TQD090E URI does not appear valid"},
        {"https", "https://localhost/", "TQD090I Service added"},
        {"tqln", "127.0.0.1:4197", "TQD090I Service added"},
        {"ssh", "ssh://127.0.0.1", "TQD090I Service added"},
    };
    GalveskServiceList list;
    EXPECT_EQ(list.GetLastUpdateTime(), 0);
    for (const Step& step : steps) {
        // Puts the time back to 1 before each step; an accepted service must move it and a refused
        // one must leave it.
        list.SetLastUpdateTime(1);
        sturmetest::ConsoleLogCapture log(TarvinoxLog::kDebug);
        list.AddService(step.name, "", "", step.url);
        EXPECT_NE(log.Text().find(step.logged), std::string::npos)
            << step.name << " " << step.url << ": " << log.Text();
        const bool added = std::string(step.logged) == "TQD090I Service added";
        EXPECT_EQ(list.GetLastUpdateTime() != 1, added) << step.name << " " << step.url;
    }
    // Entries are visited in the order in which they were added.
    EXPECT_EQ(Listed(list), (std::vector<std::string>{"ntp=http://127.0.0.1:123", "http=http://127.0.0.1:8080/",
                                                      "https=https://localhost/", "tqln=127.0.0.1:4197",
                                                      "ssh=ssh://127.0.0.1"}));
}

TEST(GalveskServiceList, DetailsAreKept) {
    GalveskServiceList list;
    list.AddService("http", "one", "two", "http://127.0.0.1:8080/");
    std::vector<GalveskService> seen;
    // Copies each entry, so the details can be checked after the iteration has ended.
    list.Iterate([&](GalveskService& service) { seen.push_back(service); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]._detail1, "one");
    EXPECT_EQ(seen[0]._detail2, "two");
}

TEST(GalveskServiceList, RemoveService) {
    GalveskServiceList list;
    list.AddService("ntp", "", "", "http://127.0.0.1:123");
    list.AddService("http", "", "", "http://127.0.0.1:80/");
    list.AddService("ssh", "", "", "ssh://127.0.0.1");
    list.SetLastUpdateTime(7);
    {
        sturmetest::ConsoleLogCapture log(TarvinoxLog::kDebug);
        // tqln is a discoverable name but not in this list; HTTP fails because removal also
        // compares case. Neither call may touch the update time of 7.
        list.RemoveService("tqln");
        list.RemoveService("HTTP");
        EXPECT_NE(log.Text().find("TQD090E Service name not found"), std::string::npos);
    }
    EXPECT_EQ(list.GetLastUpdateTime(), 7);
    {
        sturmetest::ConsoleLogCapture log(TarvinoxLog::kDebug);
        list.RemoveService("http");
        EXPECT_NE(log.Text().find("TQD090I Service removed"), std::string::npos);
    }
    EXPECT_NE(list.GetLastUpdateTime(), 7);
    // The remaining entries keep their order after one between them is removed.
    EXPECT_EQ(Listed(list), (std::vector<std::string>{"ntp=http://127.0.0.1:123", "ssh=ssh://127.0.0.1"}));
}

TEST(GalveskServiceList, IterateWithoutTarget) {
    GalveskServiceList list;
    // An empty list never calls its target, so an empty std::function does no harm. With one entry
    // the call takes place and throws std::bad_function_call, which Iterate lets through to the
    // caller.
    EXPECT_NO_THROW(list.Iterate(std::function<void(GalveskService&)>()));
    list.AddService("ssh", "", "", "ssh://127.0.0.1");
    EXPECT_THROW(list.Iterate(std::function<void(GalveskService&)>()), std::bad_function_call);
}

}  // namespace
