// The dispatcher's own message classes and their wire forms.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Batch.h"
#include "ErrorParser.h"
#include "ErrorReply.h"
#include "Formatter.h"
#include "MessageBuilder.h"
#include "Reboot.h"
#include "Unrecognized.h"

namespace {

using Tarvinox::Message;

// The parser, formatter and builder are made anew for each call, so nothing these objects hold
// passes from one message's text to the next.
std::string Reply(const Message& message) {
    Tarvinox::ErrorParser parser;
    Tarvinox::Formatter formatter(parser);
    Tarvinox::MessageBuilder builder(formatter);
    return builder.BuildMessage(message, false);
}

TEST(OwnWordsTest, FactoriesMakeTheClassesOfTheFourWords) {
    const struct {
        Message* (*factory)();
        const char* word;
        const char* names;
    } cases[] = {
        {CreateBatch, "Batch", "BatchID,Marker,Message,"},
        {CreateUnrecognized, "unrecognized", "unrecognized,"},
        {CreateErrorReply, "Error", "OriginalMessage,ErrorMessage,"},
        {CreateReboot, "reboot", "mac,"},
    };
    // The joined names keep a trailing comma, so one comparison checks names, order and count:
    // Batch must give exactly "BatchID,Marker,Message,".
    for (const auto& c : cases) {
        std::unique_ptr<Message> message(c.factory());
        EXPECT_EQ(std::string(message->CommandName()), c.word);
        std::string names;
        for (const std::string& name : message->AllParameterNames()) names += name + ",";
        EXPECT_EQ(names, c.names);
        // A new instance must keep the word but start without parameters, so the reboot message
        // gives "@reboot {}".
        std::unique_ptr<Message> fresh(message->NewInstance());
        EXPECT_EQ(std::string(fresh->CommandName()), c.word);
        EXPECT_EQ(Reply(*fresh), "@" + std::string(c.word) + " {}");
    }
}

// The constructor takes the error first and the original message second. The wire order follows
// the sorted keys, not AllParameterNames, which lists OriginalMessage first.
TEST(OwnWordsTest, ErrorReplyWritesItsTwoMembersInKeyOrder) {
    EXPECT_EQ(Reply(Tarvinox::ErrorReply("\"InterfaceName required.\"", "AddAlias {}")),
              R"(@Error {"ErrorMessage":"\"InterfaceName required.\"","OriginalMessage":"AddAlias {}"})");
    // A null argument leaves its member out altogether, instead of writing null or an empty
    // string.
    EXPECT_EQ(Reply(Tarvinox::ErrorReply("Bad parameter.", nullptr)), R"(@Error {"ErrorMessage":"Bad parameter."})");
    EXPECT_EQ(Reply(Tarvinox::ErrorReply(nullptr, nullptr)), "@Error {}");

    Tarvinox::ErrorReply read;
    std::string error;
    // The unknown key "x" must not make the read fail. ASSERT ends the test on failure, since the
    // lookups below need the parsed members.
    ASSERT_TRUE(read.FromNetworkFormat(false, R"({"ErrorMessage":"e","OriginalMessage":"o","x":"y"})", error));
    // The lower-case name finds the member read as "ErrorMessage", so lookup ignores case.
    EXPECT_STREQ(read.GetParameter("errormessage"), "e");
    EXPECT_STREQ(read.GetParameter(Tarvinox::ErrorReply::kOriginalMessage), "o");
}

TEST(OwnWordsTest, UnrecognizedCarriesTheUnknownWord) {
    Tarvinox::Unrecognized reply;
    reply.SetParameter(Tarvinox::Unrecognized::kUnrecognized, "nosuch");
    EXPECT_EQ(Reply(reply), R"(@unrecognized {"unrecognized":"nosuch"})");
}

}  // namespace
