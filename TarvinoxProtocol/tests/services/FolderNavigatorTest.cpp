// Folder navigation inside the runtime, on a fake transport: "ls" answered with the
// styled descriptor of a node or with an error, "cd" and "rls" unanswered, the "ls" wire
// form, the depth-limited listing helper, and the commands sent to a peer.
#include <gtest/gtest.h>

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <memory>
#include <sstream>
#include <string>

#include "DescriptorJsonConverter.h"
#include "FakeTransport.h"
#include "FolderNavigatorService.h"
#include "JSONStorage.h"
#include "ListFolder.h"
#include "RunTarvinox.h"

namespace {

using Tarvinox::ListFolder;

// An address used purely as a key for the one connected peer; nothing in these tests dereferences
// it, so a made-up value will do.
void* const kFolderNavigatorA = reinterpret_cast<void*>(0x1000);

// The root and "channel 1" carry descriptor members beside the model's nodes.
const char* const kFolderNavigatorModel = R"({"name": "TestDevice", "description": "A device of tests",
    "channel 1": {".type": "obj", "name": "ch1", "gain": {".type": "param", ".value": "0"}},
    "setup": {".type": "obj", "serial": {".type": "param", ".access": "ro", ".value": "S1"}}})";

class FolderNavigatorTest : public testing::Test {
protected:
    // The members are built before SetUp runs, so the runtime already has its service here. A
    // failed ASSERT in SetUp keeps the test body from running, and no body has to check for null.
    void SetUp() override {
        service = runtime.GetFolderNavigatorService();
        ASSERT_NE(service, nullptr);
    }
    // Members are destroyed after TearDown, so the connection closes while the runtime and the
    // storage are still alive to handle it.
    void TearDown() override { transport.Close(kFolderNavigatorA); }

    // Sends one line and returns what came back. Clearing the record first keeps earlier replies
    // out of the result, and the added line feed ends the message. The result is read right after
    // Offer, so the answer has to be produced within that call.
    std::string Ask(const std::string& line) {
        transport.sent.clear();
        transport.Offer(kFolderNavigatorA, line + "\n");
        return transport.SentTo(kFolderNavigatorA);
    }

    /// The "ls" reply jsoncpp's styled writer gives for the storage's descriptor of `path`.
    std::string Listing(const char* path) {
        // The caller owns the returned descriptor, hence the unique_ptr. When there is none,
        // "(none)" is returned, which cannot equal a reply beginning with "@ls ".
        const std::unique_ptr<Tarvinox::Descriptor::Object> descriptor(storage.GetDescriptorForPath(path, 0));
        if (!descriptor) return "(none)";
        Json::Value json;
        Tarvinox::Descriptor::JsonConverter().objectToJson(json, descriptor.get());
        std::ostringstream text;
        // The stream operator of jsoncpp indents with tabs and breaks lines, unlike the compact
        // form of the error replies.
        text << json;
        return "@ls " + text.str() + "\n";
    }

    // The runtime takes the addresses of the transport and the storage, so both are declared
    // before it and destroyed after it. Keep this order.
    dispatchertest::FakeTransport transport;
    Tarvinox::JSONStorage storage{nullptr, kFolderNavigatorModel};
    Tarvinox::RunTarvinox runtime{&transport, &storage, nullptr, nullptr, nullptr};
    // Borrowed from the runtime; the test does not delete it.
    Tarvinox::FolderNavigatorService* service = nullptr;
};

TEST_F(FolderNavigatorTest, LsAnswersTheStyledDescriptorOfTheNode) {
    const std::string root = Ask(R"(ls {"path":"/"})");
    EXPECT_EQ(root, Listing("/"));
    // An ASSERT rather than an EXPECT, because substr(4) below would throw on a reply shorter than
    // four characters.
    ASSERT_EQ(root.compare(0, 6, "@ls {\n"), 0) << root;
    EXPECT_NE(root.find("\n\t"), std::string::npos) << root;
    // The listing reads back as the descriptor's JSON.
    Json::Value parsed;
    // Drops the four characters of "@ls " so that the JSON text alone is parsed.
    std::istringstream body(root.substr(4));
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), body, &parsed, nullptr)) << root;
    EXPECT_TRUE(parsed.isObject());

    EXPECT_EQ(Ask(R"(ls {"path":"/channel 1"})"), Listing("/channel 1"));
    // No path, or one that is not a text, lists the root.
    EXPECT_EQ(Ask("ls {}"), root);
    // The path here is a number, and the unrelated "format" member does not change the listing.
    EXPECT_EQ(Ask(R"(ls {"path":7,"format":"x"})"), root);
}

TEST_F(FolderNavigatorTest, LsAnswersANodeOfTheModelsOwnFormWithItsMembers) {
    // A null name or group means that part is not checked. "/setup" has no "name" member in the
    // model, so its key is expected as the name, while "/channel 1" has one and is expected to
    // answer "ch1".
    const struct {
        const char* path;
        const char* name;
        const char* group;   ///< where its members are listed, or null
        const char* member;  ///< one of them
    } cases[] = {
        {"/setup", "setup", "parameters", "serial"},
        {"/setup/serial", "serial", nullptr, nullptr},
        {"/", nullptr, "objects", "setup"},
        {"/channel 1", "ch1", "parameters", "gain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string reply = Ask(std::string(R"(ls {"path":")") + c.path + "\"}");
        ASSERT_EQ(reply.compare(0, 6, "@ls {\n"), 0) << reply;
        Json::Value parsed;
        std::istringstream body(reply.substr(4));
        ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), body, &parsed, nullptr)) << reply;
        ASSERT_TRUE(parsed.isObject()) << reply;
        // A non-const lookup of a missing key yields a null value whose text is empty, so an
        // absent member fails the comparison instead of throwing.
        if (c.name != nullptr) { EXPECT_EQ(parsed["name"].asString(), c.name) << reply; }
        // For "/setup" this reads parameters, then serial, then name, and expects "serial" again.
        // A member is therefore keyed by the same name it carries.
        if (c.group != nullptr) { EXPECT_EQ(parsed[c.group][c.member]["name"].asString(), c.member) << reply; }
    }
}

TEST_F(FolderNavigatorTest, LsOfAPathWithoutDescriptorAnswersTheError) {
    // Three ways to miss: a node that is absent, a step below a parameter, and a path without the
    // leading slash. Each is echoed back unchanged in the error.
    const char* const paths[] = {"/no/such", "/channel 1/gain/deeper", "relative"};
    for (const char* path : paths) {
        EXPECT_EQ(Ask(std::string(R"(ls {"path":")") + path + "\"}"),
                  std::string(R"(@ls {"error":"Path not found.","path":")") + path + "\"}\n")
            << path;
    }
}

TEST_F(FolderNavigatorTest, CdRlsAndRepliesGetNoAnswer) {
    // An empty answer alone could not tell a handled message from a lost one, so the handlers
    // count arrivals. They refer to this local and nothing here removes them, so no "cd" or "rls"
    // may be offered once the body has ended.
    int seen = 0;
    service->AddMessageHandler("cd", [&seen](Tarvinox::MessageSignalData&) { ++seen; });
    service->AddMessageHandler("rls", [&seen](Tarvinox::MessageSignalData&) { ++seen; });
    EXPECT_EQ(Ask(R"(cd {"path":"/"})"), "");
    EXPECT_EQ(Ask(R"(rls {"path":"/"})"), "");
    EXPECT_EQ(Ask(R"(@ls {"error":"Path not found.","path":"/x"})"), "");
    // One for "cd" and one for "rls"; the "@ls" reply adds nothing.
    EXPECT_EQ(seen, 2);
}

TEST_F(FolderNavigatorTest, TheLsMessageHasAWireFormOfItsOwn) {
    ListFolder reply;
    // With neither a listing nor parameters, the word and its blank are still written.
    EXPECT_EQ(reply.ToNetworkFormat(false), "@ls ");
    reply.SetListing("{\n\t\"a\" : 1\n}");
    EXPECT_EQ(reply.ToNetworkFormat(false), "@ls {\n\t\"a\" : 1\n}");
    // Once a parameter is set, the parameters are written in place of the listing that was stored
    // before.
    reply.SetParameter("error", "Path not found.");
    EXPECT_EQ(reply.ToNetworkFormat(false), "@ls {\"error\":\"Path not found.\"}");

    ListFolder command;
    std::string error;
    ASSERT_TRUE(command.FromNetworkFormat(true, R"({"path":"/a","format":"x"})", error));
    // The "format" member was accepted on reading but is not written back.
    EXPECT_EQ(command.ToNetworkFormat(true), "ls {\"path\":\"/a\"}");
    ListFolder empty;
    ASSERT_TRUE(empty.FromNetworkFormat(true, R"({"path":""})", error));
    // An empty path counts as no path at all.
    EXPECT_FALSE(Tarvinox::HasValue(empty, "path"));
    ListFolder broken;
    EXPECT_FALSE(broken.FromNetworkFormat(true, "{\"path\":", error));
    EXPECT_FALSE(error.empty());
    // Valid JSON is not enough: an array at the top is refused just like the broken text above.
    EXPECT_FALSE(broken.FromNetworkFormat(true, R"(["/a"])", error));
    // A new instance does not take the listing.
    std::unique_ptr<Tarvinox::Message> copy(reply.NewInstance());
    // The cast relies on NewInstance of a ListFolder giving a ListFolder; the source still holds
    // its listing at this point.
    EXPECT_EQ(static_cast<ListFolder&>(*copy).GetListing(), "");
}

TEST_F(FolderNavigatorTest, TheDepthHelperEmptiesGroupsBelowTheDepth) {
    const struct {
        const char* text;
        unsigned depth;
        const char* result;
    } cases[] = {
        {"", 0, ""},
        {"{}", 0, "{ ... }"},
        {R"({"a":{"b":1},"c":2})", 0, "{ ... }"},
        {R"({"a":{"b":{"c":1}}})", 1, R"({"a":{ ... }})"},
        {R"({"a":{"b":{"c":{"d":1}}},"e":{"f":{"g":{"h":{"i":2}}}}})", 2,
         R"({"a":{"b":{ ... }},"e":{"f":{ ... }}})"},
        {R"({"a":1})", 1, R"({"a":1})"},
        {"no braces", 0, "no braces"},
        {"}{x}", 0, "}{x}"},
        {"{{x}", 0, "{{x}"},
        {"{{x}}{y}", 1, "{{ ... }}{y}"},
    };
    for (const auto& c : cases) {
        // Braces are counted by nesting. In "{{x}}{y}" with depth 1, the inner group is at level
        // two and becomes "{ ... }", while "{y}" at level one stays. At depth 0 even an empty "{}"
        // is replaced. Text whose braces do not pair up, such as "{{x}", comes back unchanged.
        EXPECT_EQ(ListFolder::RemoveStringBracketContentGreaterThanDepth(c.text, c.depth), c.result)
            << c.text << " depth " << c.depth;
    }
}

TEST_F(FolderNavigatorTest, TheNavigationWordsGoStraightToThePeer) {
    // Nothing was offered from this connection before, so sending does not depend on an earlier
    // line from the peer.
    service->SendNavigateFolder(kFolderNavigatorA, "/a");
    service->SendListFolder(kFolderNavigatorA, "/b");
    service->SendRecurseFolder(kFolderNavigatorA, "/c");
    // Each call makes one send of its own, and the text below shows them in call order, each ended
    // by a line feed.
    ASSERT_EQ(transport.sent.size(), 3u);
    EXPECT_EQ(transport.SentTo(kFolderNavigatorA), "cd {\"path\":\"/a\"}\nls {\"path\":\"/b\"}\nrls {\"path\":\"/c\"}\n");
}

}  // namespace
