/*
 * Checks how messages store parameters, and the parameter and forward-info records that go with
 * them. Each storage rule has its own tests: fixed order holds one value per table name and starts
 * with placeholders, in order keeps duplicates as they arrive, and variable arguments append
 * numbered names to a table. Listing turns a message into name and value pairs, so one comparison
 * covers order, spelling and absence. The last tests cover ownership of forward info, comparing,
 * and cloning by way of the wire text.
 */
#include <gtest/gtest.h>

#include <strings.h>

#include <memory>
#include <string>
#include <vector>

#include "Message.h"
#include "MessageForwardInfo.h"
#include "MessageParameter.h"
#include "TestMessages.h"

namespace {

using namespace messagestest;
using Tarvinox::HasValue;
using Tarvinox::Message;
using Tarvinox::MessageForwardInfo;
using Tarvinox::MessageParameter;

// Takes the first value of each listed parameter. Deleted parameters do not appear, but
// placeholders do, as a pair of equal strings.
std::vector<std::pair<std::string, std::string>> Listing(const Message& message) {
    std::vector<std::pair<std::string, std::string>> listed;
    for (const MessageParameter& p : message.GetParameters()) listed.emplace_back(p.ParameterName(), p.ParameterValue(0));
    return listed;
}

using Listed = std::vector<std::pair<std::string, std::string>>;

TEST(FixedOrderMessage, StartsWithPlaceholders) {
    ServiceMessage message;
    // Until it is set, a parameter reads as its own name in the table's spelling. Code that needs
    // to know whether a value was given must ask HasValue, since GetParameter is not null here.
    EXPECT_STREQ(message.GetParameter("SERVICE"), "service");
    EXPECT_STREQ(message.GetParameter("Service"), "service");
    EXPECT_EQ(Listing(message), (Listed{{"service", "service"}}));
    EXPECT_FALSE(HasValue(message, "service"));
    EXPECT_EQ(message.MessageType(), Message::FIXED_ORDER);
    EXPECT_FALSE(message.GetIsReply());
    EXPECT_EQ(message.GetMessageForwardInfo(), nullptr);
}

TEST(FixedOrderMessage, SetGetDelete) {
    ServiceMessage message;
    EXPECT_TRUE(message.SetParameter("Service", "x"));
    EXPECT_STREQ(message.GetParameter("service"), "x");
    EXPECT_TRUE(HasValue(message, "service"));
    // A name outside the table is refused and nothing is stored.
    EXPECT_FALSE(message.SetParameter("other", "y"));
    EXPECT_EQ(message.GetParameter("other"), nullptr);
    EXPECT_EQ(Listing(message), (Listed{{"service", "x"}}));

    // Setting null succeeds and acts as a deletion: the parameter becomes absent and does not fall
    // back to its placeholder.
    EXPECT_TRUE(message.SetParameter("service", nullptr));
    EXPECT_EQ(message.GetParameter("service"), nullptr);
    EXPECT_FALSE(HasValue(message, "service"));
    EXPECT_TRUE(Listing(message).empty());

    message.SetParameter("service", "z");
    message.DeleteParameter("SERVICE");
    EXPECT_EQ(message.GetParameter("service"), nullptr);
    // A null message counts as having no value. The cast gives nullptr the pointer type the
    // overload needs.
    EXPECT_FALSE(HasValue(static_cast<const Message*>(nullptr), "service"));
}

TEST(FixedOrderMessage, ListsInTableOrderWithTableSpelling) {
    CmdMessage message;
    // "A" is set first and in capitals, yet the listing below gives "b" first and both in lower
    // case: order and spelling come from the table.
    message.SetParameter("A", "x");
    message.SetParameter("B", "2");
    EXPECT_EQ(Listing(message), (Listed{{"b", "2"}, {"a", "x"}}));
    EXPECT_EQ(message.AllParameterNames(), (std::vector<std::string>{"b", "a"}));
    EXPECT_TRUE(message.IsValidParameterName("A"));
    EXPECT_FALSE(message.IsValidParameterName("c"));
    EXPECT_FALSE(message.IsValidParameterName(nullptr));
}

/// Word "wide"; a table of 70 names, "n0" .. "n69".
class WideMessage : public Tarvinox::FixedOrderMessage {
public:
    WideMessage() : FixedOrderMessage(Names()) {}
    const char* CommandName() const override { return "wide"; }
    Message* NewInstance() const override { return new WideMessage(); }
    static const char* const* Names() {
        // The names must be static and complete before the table is built, because the table holds
        // pointers into these strings. Changing the vector later would leave those pointers
        // dangling.
        static const std::vector<std::string> names = [] {
            std::vector<std::string> all;
            for (int i = 0; i < 70; ++i) all.push_back("n" + std::to_string(i));
            return all;
        }();
        static const std::vector<const char*> table = [] {
            std::vector<const char*> entries;
            for (const std::string& name : names) entries.push_back(name.c_str());
            // Ends the table for readers that get no length; it is not one of the 70 entries.
            entries.push_back(nullptr);
            return entries;
        }();
        return table.data();
    }
};

TEST(FixedOrderMessage, EveryEntryOfALongTableHasItsPlaceholderUntilSetOrDeleted) {
    WideMessage message;
    for (const char* name : {"n0", "N1", "n63", "n64", "N69"}) {
        SCOPED_TRACE(name);
        const char* value = message.GetParameter(name);
        ASSERT_NE(value, nullptr);
        // The placeholder has the table's spelling, so asking for "N1" gives "n1"; hence the
        // comparison without case.
        EXPECT_TRUE(strcasecmp(value, name) == 0);
        EXPECT_FALSE(HasValue(message, value));
    }
    EXPECT_EQ(message.GetParameters().size(), 70u);
    message.SetParameter("n1", "one");
    message.SetParameter("N65", "sixty-five");
    message.DeleteParameter("n2");
    message.DeleteParameter("n66");
    message.SetParameter("n3", nullptr);
    EXPECT_STREQ(message.GetParameter("N1"), "one");
    EXPECT_STREQ(message.GetParameter("n65"), "sixty-five");
    for (const char* name : {"n2", "n66", "n3"}) EXPECT_EQ(message.GetParameter(name), nullptr) << name;
    EXPECT_STREQ(message.GetParameter("n4"), "n4");
    EXPECT_STREQ(message.GetParameter("n67"), "n67");
    // Three of the 70 are absent: n2 and n66 were deleted and n3 was set to null. Entries with a
    // given value still count, as do untouched placeholders.
    EXPECT_EQ(message.GetParameters().size(), 67u);
    // Placeholders stay out of the wire form; given values go in.
    EXPECT_EQ(message.ToNetworkFormat(true), "wide {\"n1\":\"one\",\"n65\":\"sixty-five\"}");
}

TEST(InOrderMessage, KeepsArrivalOrderAndDuplicates) {
    InOrderTestMessage message;
    EXPECT_TRUE(message.GetParameters().empty());  // no placeholders
    EXPECT_TRUE(message.SetParameter("a", "1"));
    EXPECT_TRUE(message.SetParameter("A", "2"));
    EXPECT_FALSE(message.SetParameter("zz", "3"));
    // Both entries are kept, and a read returns the latest one.
    EXPECT_STREQ(message.GetParameter("a"), "2");
    EXPECT_EQ(Listing(message), (Listed{{"a", "1"}, {"a", "2"}}));
    // Removes only the first match, so the entry with "2" remains. Clearing a name that was given
    // several times takes several calls.
    message.DeleteParameter("a");
    EXPECT_EQ(Listing(message), (Listed{{"a", "2"}}));
    EXPECT_EQ(message.MessageType(), Message::IN_ORDER);
}

TEST(InOrderMessageDeathTest, NullValueIsAWiringError) {
    InOrderTestMessage message;
    // A fixed-order message takes null as a deletion; this type aborts. EXPECT_DEATH runs the call
    // in a child process and matches the text it writes to stderr.
    EXPECT_DEATH(message.SetParameter("a", nullptr), "TarvinoxProtocol/Message: assertion \"value != NULL\"");
}

TEST(VarArgsMessage, AutomaticNames) {
    VarArgsTestMessage message;
    EXPECT_TRUE(message.GetParameters().empty());  // table parameters start absent
    message.AddAutoParameter("x");
    message.AddAutoParameter("y");
    // The names include the table's "name" although it has no value, while the listing shows only
    // parameters that have one.
    EXPECT_EQ(message.AllParameterNames(), (std::vector<std::string>{"name", "p0", "p1"}));
    EXPECT_EQ(Listing(message), (Listed{{"p0", "x"}, {"p1", "y"}}));
    EXPECT_TRUE(message.IsValidParameterName("P1"));
    EXPECT_FALSE(message.IsValidParameterName("p2"));
    EXPECT_EQ(message.MessageType(), Message::VARARGS_FIXED_ORDER);

    // Null still uses up the number 2, so "z" becomes p3 and p2 never becomes a valid name.
    message.AddAutoParameter(nullptr);  // counted, no entry
    message.AddAutoParameter("z");
    EXPECT_EQ(Listing(message), (Listed{{"p0", "x"}, {"p1", "y"}, {"p3", "z"}}));
    EXPECT_FALSE(message.IsValidParameterName("p2"));
}

TEST(MessageParameter, ValuesByIndex) {
    const MessageParameter parameter("n", std::vector<std::string>{"v0", "v1"});
    EXPECT_EQ(parameter.ParameterName(), "n");
    EXPECT_STREQ(parameter.ParameterValue(0), "v0");
    EXPECT_STREQ(parameter.ParameterValue(1), "v1");
    // Past the end there is no value at all.
    EXPECT_EQ(parameter.ParameterValue(2), nullptr);
    // A default parameter holds no values, so even index 0 gives null.
    EXPECT_EQ(MessageParameter().ParameterValue(0), nullptr);
    EXPECT_STREQ(MessageParameter("n", "v").ParameterValue(0), "v");
}

TEST(MessageParameterDeathTest, NullValueIsAWiringError) {
    // The cast selects the constructor that takes a C string.
    EXPECT_DEATH(MessageParameter("n", static_cast<const char*>(nullptr)), "parameterValue != NULL");
}

TEST(MessageForwardInfo, SplitPaths) {
    const struct {
        const char* text;
        std::list<std::string> pieces;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a&&b", {"a", "", "b"}},
        {"a&", {"a"}},
        {"&a", {"", "a"}},
        {"&", {""}},
        {"/x/y&/z", {"/x/y", "/z"}},
    };
    // Each "&" ends a piece, and empty pieces in front or between are kept, but nothing is added
    // after a trailing "&". So "&a" gives two pieces, "a&" one and "&" a single empty one.
    for (const auto& c : cases) {
        std::list<std::string> pieces;
        MessageForwardInfo::SplitPaths(c.text, pieces);
        EXPECT_EQ(pieces, c.pieces) << c.text;
    }
    EXPECT_EQ(MessageForwardInfo::GetPaths({}), "");
    // Joining puts "&" between the pieces, so an empty one in the middle survives a split and a
    // join.
    EXPECT_EQ(MessageForwardInfo::GetPaths({"a", "", "b"}), "a&&b");
}

TEST(MessageForwardInfo, TransitionTargetToSource) {
    MessageForwardInfo info("x&y", "s");
    std::string hop;
    // The first target is handed out as the hop and also put in front of the sources: targets
    // "x&y" become "y", and sources "s" become "x&s".
    EXPECT_TRUE(info.TransitionTargetToSource(hop));
    EXPECT_EQ(hop, "x");
    EXPECT_EQ(info.GetTargetPaths(), "y");
    EXPECT_EQ(info.GetSourcePaths(), "x&s");

    MessageForwardInfo single("x", "s");
    // A marker value, to show that a refused transition leaves the output alone. The last target
    // is never moved, so a message at its final stop keeps its paths.
    hop = "unchanged";
    EXPECT_FALSE(single.TransitionTargetToSource(hop));
    EXPECT_EQ(hop, "unchanged");
    EXPECT_EQ(single.GetTargetPaths(), "x");
    EXPECT_EQ(single.GetSourcePaths(), "s");
}

TEST(Message, ForwardInfoIsOwned) {
    CmdMessage message;
    message.SetMessageForwardInfo(new MessageForwardInfo("a", "b"));
    message.SetMessageForwardInfo(new MessageForwardInfo("c", "d"));  // the first is deleted (ASan checks)
    EXPECT_EQ(message.GetMessageForwardInfo()->GetTargetPaths(), "c");
    message.SetMessageForwardInfo(message.GetMessageForwardInfo());  // same pointer: kept
    EXPECT_EQ(message.GetMessageForwardInfo()->GetSourcePaths(), "d");
}

TEST(Message, CompareNeedsOwnStructureRule) {
    CmdMessage first;
    CmdMessage second;
    // Without an override of CompareStructure nothing compares equal, not even a message with
    // itself.
    EXPECT_FALSE(first.Compare(second));
    EXPECT_FALSE(first.Compare(first));

    struct Comparable : CmdMessage {
        bool CompareStructure(const Message&) const override { return true; }
    };
    Comparable a;
    // Once the structure rule agrees, the command words must match too: both are "cmd" here, while
    // the ServiceMessage below differs.
    EXPECT_TRUE(a.Compare(second));
    ServiceMessage other;
    EXPECT_FALSE(a.Compare(other));  // other word
}

TEST(Message, CloneReadsBackWireTextAndReplyFlag) {
    CmdMessage message;
    message.SetParameter("a", "x");
    message.SetIsReply(true);
    message.SetMessageForwardInfo(new MessageForwardInfo("t", "s"));
    // The caller owns the copy.
    std::unique_ptr<Message> copy(message.Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->GetIsReply());
    EXPECT_STREQ(copy->GetParameter("a"), "x");
    EXPECT_STREQ(copy->GetParameter("b"), "b");  // still the placeholder
    // The copy is made from the wire text, which does not carry the forward info, so a copy that
    // is to travel on needs its own.
    EXPECT_EQ(copy->GetMessageForwardInfo(), nullptr);
}

TEST(Message, CloneOfUnreadableTextIsNull) {
    InOrderTestMessage message;  // writes no text of its own and reads none
    message.SetParameter("a", "1");
    // Clone reports failure as null, so callers must check the result before using it.
    EXPECT_EQ(message.Clone(), nullptr);
}

}  // namespace
