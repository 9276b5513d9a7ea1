// The subscription model: sequences of operations and what it answers afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "SubscriptionModel.h"

namespace {

using Tarvinox::ConnectionHandle;
using Tarvinox::LogSubscription;
using Tarvinox::PolledSubscription;
using Tarvinox::Subscription;
using Tarvinox::SubscriptionModel;

/// Connection handles 1, 2 and 3.
ConnectionHandle H(uintptr_t number) {
    // The handle is a plain number in pointer clothing. This file compares handles and casts them
    // back to print them, and does not dereference them, so no real connection has to stand behind
    // one.
    return reinterpret_cast<ConnectionHandle>(number);
}

// State and ExpectBothSidesEqual walk just these numbers. An operation on a handle missing here
// would leave records that neither of them prints or compares, so extend the list before a case
// uses another connection.
const uintptr_t kHandles[] = {1, 2, 3};

/// One operation on the model; a null text is passed as null.
struct Op {
    // The enumerators share their names with the helper functions below; being members of Op keeps
    // them apart, hence the Op:: in every helper.
    enum Kind {
        Add,               ///< AddSubscription (h, text, format)
        Remove,            ///< RemoveSubscription (h, text, format)
        RemoveAll,         ///< RemoveSubscription (h)
        AddPoll,           ///< AddSubscription (h, text, targets, format)
        RemovePoll,        ///< RemoveSubscription (h, text)
        AddClientPoll,     ///< AddClientPolledSubscription (h, text)
        RemoveClientPoll,  ///< RemoveClientPolledSubscription (h, text)
        AddLog,            ///< AddLogSubscription (h, {h, mark, priority})
        RemoveLog,         ///< RemoveLogSubscription (h)
    };
    // Decides which of the other fields Apply reads; the helpers fill the rest with null, zero or
    // an empty list.
    Kind kind;
    uintptr_t handle;
    // A path for Add and Remove, a poll name for the poll kinds, and null for kinds that take no
    // text. It is a bare pointer, so the text has to outlive the Op; the cases use string
    // literals.
    const char* text;
    // Null is handed on as null and its meaning depends on the call: adding takes it as "Default",
    // removing takes it as every format.
    const char* format;
    std::vector<std::string> targets;
    int64_t mark;
    uint64_t priority;
};

// The helpers fill Op by position, so their braces must follow the order in which its fields are
// declared.
Op Add(uintptr_t h, const char* path, const char* format = nullptr) {
    return {Op::Add, h, path, format, {}, 0, 0};
}
// Without a format the whole subscription goes. After adding "Default" and "X" on /a/b, Remove(1,
// "/a/b", "Default") leaves [X], while Remove(1, "/a/b") leaves no record.
Op Remove(uintptr_t h, const char* path, const char* format = nullptr) {
    return {Op::Remove, h, path, format, {}, 0, 0};
}
Op RemoveAll(uintptr_t h) {
    return {Op::RemoveAll, h, nullptr, nullptr, {}, 0, 0};
}
Op AddPoll(uintptr_t h, const char* name, std::vector<std::string> targets, const char* format = nullptr) {
    return {Op::AddPoll, h, name, format, targets, 0, 0};
}
// A null name drops all polls the connection made with AddPoll and leaves its client polls in
// place.
Op RemovePoll(uintptr_t h, const char* name) {
    return {Op::RemovePoll, h, name, nullptr, {}, 0, 0};
}
Op AddClientPoll(uintptr_t h, const char* name) {
    return {Op::AddClientPoll, h, name, nullptr, {}, 0, 0};
}
Op RemoveClientPoll(uintptr_t h, const char* name) {
    return {Op::RemoveClientPoll, h, name, nullptr, {}, 0, 0};
}
Op AddLog(uintptr_t h, int64_t mark, uint64_t priority) {
    return {Op::AddLog, h, nullptr, nullptr, {}, mark, priority};
}
Op RemoveLog(uintptr_t h) {
    return {Op::RemoveLog, h, nullptr, nullptr, {}, 0, 0};
}

// Runs one operation. Several model calls share a name and are told apart by their arguments
// alone, so the argument list in each branch is what selects the operation.
void Apply(SubscriptionModel& model, const Op& op) {
    const ConnectionHandle h = H(op.handle);
    switch (op.kind) {
        case Op::Add: model.AddSubscription(h, op.text, op.format); break;
        // The format is passed even when it is null. With two arguments the call would become the
        // removal of a poll named like the path.
        case Op::Remove: model.RemoveSubscription(h, op.text, op.format); break;
        case Op::RemoveAll: model.RemoveSubscription(h); break;
        case Op::AddPoll: model.AddSubscription(h, op.text, op.targets, op.format); break;
        // Two arguments select the removal by poll name; compare the three-argument call for paths
        // above.
        case Op::RemovePoll: model.RemoveSubscription(h, op.text); break;
        case Op::AddClientPoll: model.AddClientPolledSubscription(h, op.text); break;
        case Op::RemoveClientPoll: model.RemoveClientPolledSubscription(h, op.text); break;
        // The handle goes in twice because the model insists that the record's subscriber is the
        // connection it is added for; NullTextsStop checks that a mismatch ends the process.
        case Op::AddLog: model.AddLogSubscription(h, LogSubscription{h, op.mark, op.priority}); break;
        case Op::RemoveLog: model.RemoveLogSubscription(h); break;
    }
}

/// "<h>:<path>[f1,f2]" per record (without "<h>:" when `withSubscriber` is false), joined
/// by blanks.
std::string Render(const std::vector<Subscription>& subscriptions, bool withSubscriber = true) {
    std::string text;
    for (const Subscription& s : subscriptions) {
        // Testing the text for emptiness is enough to place the blanks, as each record adds at
        // least its brackets.
        if (!text.empty()) text += ' ';
        if (withSubscriber) text += std::to_string(reinterpret_cast<uintptr_t>(s.Subscriber)) + ":";
        // The publisher is printed as the record spells it, so the expected texts also pin down
        // upper and lower case. A record left without formats would show as "[]" and not vanish.
        text += s.Publisher + "[";
        bool first = true;
        for (const std::string& format : s.Formats) {
            text += (first ? "" : ",") + format;
            first = false;
        }
        text += "]";
    }
    return text;
}

/// "<name>(<targets>|<format>)" per poll, joined by blanks.
std::string Render(const std::vector<PolledSubscription>& polls) {
    std::string text;
    for (const PolledSubscription& poll : polls) {
        if (!text.empty()) text += ' ';
        text += poll.PollName + "(";
        // Targets keep their order. A poll "p" on /a and /b with the format "dB" reads
        // "p(/a,/b|dB)"; a client poll has no targets and reads "c(|Default)".
        for (size_t i = 0; i < poll.Targets.size(); ++i) text += (i > 0 ? "," : "") + poll.Targets[i];
        text += "|" + poll.Format + ")";
    }
    return text;
}

/// Everything the model answers about the connections and the texts the operations used,
/// one line per connection that has anything, then the log subscriptions.
std::string State(const SubscriptionModel& model, const std::vector<Op>& ops) {
    // The set asks for each name once, however many operations used it, and fixes the order in
    // which polls are printed. Paths land in it too; asked as poll names they find nothing unless
    // a poll has that name.
    std::set<std::string> names;
    for (const Op& op : ops) {
        if (op.text != nullptr) names.insert(op.text);
    }
    std::string state;
    for (uintptr_t number : kHandles) {
        const ConnectionHandle h = H(number);
        std::string line;
        const std::vector<Subscription> publishers = model.GetPublishers(h);
        // The subscriber is checked here because the line below renders the records without it.
        for (const Subscription& s : publishers) EXPECT_EQ(s.Subscriber, h);
        const std::string subscriptions = Render(publishers, false);
        if (!subscriptions.empty()) line += " subs " + subscriptions;
        std::vector<PolledSubscription> polls;
        for (const std::string& name : names) {
            PolledSubscription poll{};
            if (model.GetPolledSubscription(h, name.c_str(), poll)) polls.push_back(poll);
        }
        if (!polls.empty()) line += " polls " + Render(polls);
        // The list starts with one blank entry on purpose: the call must replace what it is given.
        // An entry left over would print as "(|)" or fail the comparison below.
        std::vector<PolledSubscription> clientPolls{PolledSubscription{}};
        if (model.GetPolledSubscription(h, clientPolls)) line += " client " + Render(clientPolls);
        // The answer must be true exactly when the list has entries, so a false answer also
        // requires a cleared list. The call above has already filled or cleared it, so the order
        // in which the two arguments are evaluated does not matter.
        EXPECT_EQ(model.GetPolledSubscription(h, clientPolls), !clientPolls.empty());
        // A connection without anything adds no line. An empty model therefore gives an empty
        // text, which the IsEmpty check in OperationSequences relies on.
        if (!line.empty()) state += std::to_string(number) + ":" + line + "\n";
    }
    // Printed in the order the model returns them, so the expected text also checks that they come
    // by connection and not by time of adding.
    for (const LogSubscription& log : model.GetLogSubscriptions()) {
        state += "log " + std::to_string(reinterpret_cast<uintptr_t>(log.Subscriber)) + " " +
                 std::to_string(log.Mark) + "/" + std::to_string(log.Priority) + "\n";
    }
    return state;
}

/// Both sides hold the same subscriptions: each connection's records are its path's
/// records, and every record of a path used belongs to its connection's.
void ExpectBothSidesEqual(const SubscriptionModel& model, const std::vector<Op>& ops) {
    // Two texts are built from the two ways of asking, by connection and by path, and must match
    // to the character. That covers the formats, their order and the spelling as well as which
    // records exist.
    std::string byConnection, byPath;
    for (uintptr_t number : kHandles) byConnection += Render(model.GetPublishers(H(number))) + " ";
    // Texts that name one path in two spellings are asked once.
    std::map<std::string, std::string> paths;
    // The map keeps the first spelling of each key and ignores later ones; asking for both "/A"
    // and "/a/" would collect the same records twice. Its key order matters too, since the records
    // of one connection must come out as GetPublishers lists them: "/a/b/c" before "/a/bc",
    // because a slash sorts before a letter.
    for (const Op& op : ops) {
        if (op.text != nullptr) paths.emplace(SubscriptionModel::PathKey(op.text), op.text);
    }
    std::vector<Subscription> all;
    for (const auto& path : paths) {
        for (const Subscription& s : model.SubscriptionList(path.second)) {
            // Keys are compared and not texts, because a record carries its subscriber's spelling,
            // which may differ from the one asked for.
            EXPECT_EQ(SubscriptionModel::PathKey(s.Publisher), path.first);
            all.push_back(s);
        }
    }
    // Regroups the records by connection while keeping the path order, to match how the first text
    // was built.
    for (uintptr_t number : kHandles) {
        std::vector<Subscription> mine;
        for (const Subscription& s : all) {
            if (s.Subscriber == H(number)) mine.push_back(s);
        }
        byPath += Render(mine) + " ";
    }
    EXPECT_EQ(byConnection, byPath);
}

// Each case runs its operations on a fresh model, then compares one GetSubscribers answer and the
// whole state. A new rule is added as a row; the description names the row when it fails.
TEST(SubscriptionModel, OperationSequences) {
    const struct {
        const char* what;
        std::vector<Op> ops;
        // An empty text finds nobody here, even with a subscriber on the root, although
        // AddSubscription takes an empty path as the root.
        const char* query;        ///< the path given to GetSubscribers
        const char* subscribers;  ///< what it returns
        // What State returns after the last operation; an empty text also demands that IsEmpty is
        // true.
        const char* state;
    } cases[] = {
        {"a subscriber of a path sees changes below it", {Add(1, "/a")}, "/a/b/c", "1:/a[Default]",
         "1: subs /a[Default]\n"},
        {"a subscriber of a deeper path sees nothing above it", {Add(1, "/a/b/c")}, "/a/b", "",
         "1: subs /a/b/c[Default]\n"},
        {"every ancestor up to the root, nothing beside",
         {Add(1, "/a/b/c/d"), Add(2, "/a/bc"), Add(3, "/"), Add(2, "/a/b/c", "dB")}, "/a/b/c",
         "2:/a/b/c[dB] 3:/[Default]",
         "1: subs /a/b/c/d[Default]\n2: subs /a/b/c[dB] /a/bc[Default]\n3: subs /[Default]\n"},
        {"one record per connection, shallower formats first",
         {Add(1, "/a/b/c"), Add(1, "/a", "X"), Add(2, "/a/b")}, "/a/b/c", "1:/a/b/c[X,Default] 2:/a/b[Default]",
         "1: subs /a[X] /a/b/c[Default]\n2: subs /a/b[Default]\n"},
        {"the same format on a path and its parent is listed twice", {Add(1, "/a", "X"), Add(1, "/a/b", "X")},
         "/a/b", "1:/a/b[X,X]", "1: subs /a[X] /a/b[X]\n"},
        {"a path ending with a slash has its parent without it", {Add(1, "/a")}, "/a/", "1:/a[Default]",
         "1: subs /a[Default]\n"},
        {"a relative path names what the absolute one names", {Add(1, "a"), Add(2, "/")}, "a/b",
         "1:/a[Default] 2:/[Default]", "1: subs /a[Default]\n2: subs /[Default]\n"},
        {"the empty path has no subscribers", {Add(1, "/")}, "", "", "1: subs /[Default]\n"},
        {"the same format added twice is kept once",
         {Add(1, "/a/b", "Default"), Add(1, "/a/b", "Default"), Add(1, "/a/b", nullptr)}, "/a/b",
         "1:/a/b[Default]", "1: subs /a/b[Default]\n"},
        {"a format added again moves to the end", {Add(1, "/a/b"), Add(1, "/a/b", "X"), Add(1, "/a/b")}, "/a/b",
         "1:/a/b[X,Default]", "1: subs /a/b[X,Default]\n"},
        {"removing one format keeps the others", {Add(1, "/a/b"), Add(1, "/a/b", "X"), Remove(1, "/a/b", "Default")},
         "/a/b", "1:/a/b[X]", "1: subs /a/b[X]\n"},
        {"removing the last format erases both sides", {Add(1, "/a/b", "X"), Remove(1, "/a/b", "X")}, "/a/b", "",
         ""},
        {"removing without a format erases the subscription",
         {Add(1, "/a/b"), Add(1, "/a/b", "X"), Add(2, "/a/b"), Remove(1, "/a/b")}, "/a/b", "2:/a/b[Default]",
         "2: subs /a/b[Default]\n"},
        {"formats are compared byte by byte",
         {Add(1, "/a"), Add(1, "/a", "Default"), Remove(1, "/a", "default"), Remove(1, "/a", "Default "),
          Remove(2, "/a")},
         "/a", "1:/a[Default]", "1: subs /a[Default]\n"},
        {"paths are matched as the parameter model matches them, in any case",
         {Add(1, "/commonConfig"), Add(2, "/CommonConfig/Name", "X"), Add(3, "/commonconfig/name")},
         "/commonconfig/name", "1:/commonConfig[Default] 2:/CommonConfig/Name[X] 3:/commonconfig/name[Default]",
         "1: subs /commonConfig[Default]\n2: subs /CommonConfig/Name[X]\n3: subs /commonconfig/name[Default]\n"},
        {"one subscription whatever the spelling; it keeps the last one",
         {Add(1, "/A"), Add(1, "/a/", "X"), Add(1, "//A", "X"), Remove(2, "/a")}, "/a/b",
         "1:/A[Default,X]", "1: subs /A[Default,X]\n"},
        {"removing in another spelling removes",
         {Add(1, "/Mix/Gain"), Add(1, "/Mix/Gain", "X"), Remove(1, "mix//gain/", "X"), Add(2, "/Mix"),
          Remove(2, "/MIX")},
         "/mix/gain", "1:/Mix/Gain[Default]", "1: subs /Mix/Gain[Default]\n"},
        {"the root in any spelling is the root", {Add(1, "//"), Add(2, "")}, "/commonconfig/name",
         "1:/[Default] 2:/[Default]", "1: subs /[Default]\n2: subs /[Default]\n"},
        {"removing what is not there changes nothing",
         {Add(1, "/a"), Remove(1, "/b"), Remove(2, "/a"), Remove(1, "/a", "X"), RemoveAll(3), RemovePoll(1, "p"),
          RemoveClientPoll(1, nullptr), RemoveLog(2)},
         "/a", "1:/a[Default]", "1: subs /a[Default]\n"},
        {"a poll of the same name replaces the earlier one",
         {AddPoll(1, "p", {"/a", "/b"}, "dB"), AddPoll(1, "p", {"/c"}), AddPoll(2, "p", {"/d"}, "X")}, "/a", "",
         "1: polls p(/c|Default)\n2: polls p(/d|X)\n"},
        {"polls removed by name or all at once, the client side apart",
         {AddPoll(1, "p", {"/a"}), AddPoll(1, "q", {"/b"}), AddPoll(2, "p", {"/a"}), AddClientPoll(1, "c"),
          RemovePoll(2, "p"), RemovePoll(1, nullptr)},
         "/a", "", "1: client c(|Default)\n"},
        {"client polls are listed in name order",
         {AddClientPoll(1, "b"), AddClientPoll(1, "a"), AddClientPoll(1, "b"), AddPoll(2, "p", {"/a"})}, "/a", "",
         "1: client a(|Default) b(|Default)\n2: polls p(/a|Default)\n"},
        {"client polls removed by name, then none",
         {AddClientPoll(1, "a"), AddClientPoll(1, "b"), RemoveClientPoll(1, "a"), AddClientPoll(2, "x"),
          RemoveClientPoll(2, "x")},
         "/a", "", "1: client b(|Default)\n"},
        {"one log subscription per connection, in connection order",
         {AddLog(2, 5, 1), AddLog(1, -3, 0), AddLog(2, 0, 10), AddLog(3, 1, 1), RemoveLog(3)}, "/a", "",
         "log 1 -3/0\nlog 2 0/10\n"},
        {"removing a connection leaves nothing of it and the others intact",
         {Add(1, "/a"), Add(1, "/a/b", "X"), Add(2, "/a"), AddPoll(1, "p", {"/a"}), AddPoll(2, "p", {"/a"}),
          AddClientPoll(1, "c"), AddClientPoll(2, "c"), AddLog(1, 1, 1), AddLog(2, 2, 2), RemoveAll(1)},
         "/a/b", "2:/a[Default]",
         "2: subs /a[Default] polls p(/a|Default) client c(|Default)\nlog 2 2/2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SubscriptionModel model;
        for (const Op& op : c.ops) {
            Apply(model, op);
            // Checked after every operation, so a step that updates one side only is caught even
            // if a later one hides it. The full list is passed, which means paths of operations
            // still to come are asked about as well.
            ExpectBothSidesEqual(model, c.ops);
        }
        // The answer merges a connection's records from the root down to the query into one, under
        // the deepest path. With "X" on /a and "Default" on /a/b/c, the query /a/b/c gives
        // "1:/a/b/c[X,Default]".
        EXPECT_EQ(Render(model.GetSubscribers(c.query)), c.subscribers);
        EXPECT_EQ(State(model, c.ops), c.state);
        // The first character tells whether the expected state is empty. IsEmpty is thus tied to
        // State in each case, log subscriptions and client polls included.
        EXPECT_EQ(model.IsEmpty(), *c.state == '\0');
    }
}

TEST(SubscriptionModel, PathsAreSpeltAsTheSubscriberWroteThem) {
    const struct {
        const char* path;
        const char* spelling;
        const char* key;
    } paths[] = {
        {"/commonConfig/Name", "/commonConfig/Name", "/commonconfig/name"},
        {"commonConfig//Name/", "/commonConfig/Name", "/commonconfig/name"},
        {"/", "/", "/"},
        {"//", "/", "/"},
        {"", "/", "/"},
        {"/channel 1/gain", "/channel 1/gain", "/channel 1/gain"},
    };
    for (const auto& p : paths) {
        SCOPED_TRACE(p.path);
        // The spelling gets a leading slash and loses doubled and trailing ones, but keeps its
        // case and its blanks.
        EXPECT_EQ(SubscriptionModel::PathSpelling(p.path), p.spelling);
        // The key is the spelling in lower case, so paths that differ only in case or slashes
        // share one key: "commonConfig//Name/" becomes "/commonconfig/name".
        EXPECT_EQ(SubscriptionModel::PathKey(p.path), p.key);
    }
    const struct {
        const char* publisher;
        const char* changed;
        const char* published;
    } publications[] = {
        {"/commonConfig", "/commonconfig/name", "/commonConfig/name"},
        {"/", "/commonconfig/name", "/commonconfig/name"},
        {"/Mix/Gain", "/mix/gain", "/Mix/Gain"},
        {"/a", "a//b/c/", "/a/b/c"},
    };
    for (const auto& p : publications) {
        SCOPED_TRACE(p.changed);
        // The part the subscriber named comes back in the subscriber's spelling, the rest as the
        // change spelt it: "/commonConfig" with "/commonconfig/name" gives "/commonConfig/name". A
        // subscriber of the root named no part, so the changed path stays as it is apart from its
        // slashes.
        EXPECT_EQ(SubscriptionModel::PublishedPath(p.publisher, p.changed), p.published);
    }
}

TEST(SubscriptionModel, PollTargetsAreKeptAsTheModelSpellsThem) {
    SubscriptionModel model;
    // The list of targets selects the poll form of AddSubscription. The three targets cover extra
    // slashes, the root and a missing leading slash.
    model.AddSubscription(H(1), "p", {"//Mix/Gain/", "/", "mix"}, nullptr);
    PolledSubscription poll{};
    ASSERT_TRUE(model.GetPolledSubscription(H(1), "p", poll));
    // Slashes are put in order and the case is kept, so "mix" becomes "/mix" and not "/Mix". The
    // targets stay in the order given.
    EXPECT_EQ(poll.Targets, (std::vector<std::string>{"/Mix/Gain", "/", "/mix"}));
}

TEST(SubscriptionModel, RemovingEveryConnectionEmptiesTheModel) {
    SubscriptionModel model;
    const std::vector<Op> ops = {Add(1, "/a"), Add(1, "/a/b", "X"), Add(2, "/a"), AddPoll(1, "p", {"/a"}),
                                 AddClientPoll(2, "c"), AddLog(3, 1, 1)};
    for (const Op& op : ops) Apply(model, op);
    model.RemoveSubscription(H(1));
    // Connection 2 still has a path and a client poll, and connection 3 a log subscription.
    EXPECT_FALSE(model.IsEmpty());
    model.RemoveSubscription(H(2));
    // Connection 3 holds nothing but its log subscription, so the model is empty afterwards only
    // if removing a connection drops that as well.
    model.RemoveSubscription(H(3));
    EXPECT_TRUE(model.IsEmpty());
}

TEST(SubscriptionModel, LookupsOfUnknownThingsAnswerNothing) {
    SubscriptionModel model;
    model.AddSubscription(H(1), "p", {"/a"}, nullptr);

    // Filled beforehand to show that a failed lookup leaves the caller's record untouched, while
    // the successful one further down overwrites it.
    PolledSubscription poll{H(3), "kept", {"/x"}, "X"};
    EXPECT_FALSE(model.GetPolledSubscription(H(1), "q", poll));
    // Poll names belong to a connection: "p" exists for connection 1 and is unknown to connection
    // 2.
    EXPECT_FALSE(model.GetPolledSubscription(H(2), "p", poll));
    EXPECT_EQ(poll.PollName, "kept");
    ASSERT_TRUE(model.GetPolledSubscription(H(1), "p", poll));
    EXPECT_EQ(poll.Subscriber, H(1));
    EXPECT_EQ(poll.Targets, std::vector<std::string>{"/a"});

    // The client side never reads the polls peers made here.
    std::vector<PolledSubscription> polls{poll};
    EXPECT_FALSE(model.GetPolledSubscription(H(1), polls));
    // Unlike the lookup of a single poll, the list form clears what it was given when it finds
    // nothing.
    EXPECT_TRUE(polls.empty());

    EXPECT_TRUE(model.GetPublishers(H(1)).empty());
    EXPECT_TRUE(model.SubscriptionList("").empty());
    // "/a" is only the target of a poll here, and a target creates no subscription on its path.
    EXPECT_TRUE(model.SubscriptionList("/a").empty());
}

TEST(SubscriptionModel, TextsMayBeTheModelsOwn) {
    SubscriptionModel model;
    model.AddSubscription(H(1), "/a/b", "X");
    const std::vector<Subscription> mine = model.GetPublishers(H(1));
    // Feeds a returned record's path and format back in. Both pointers point into `mine`, which
    // has to outlive the call. The format is already there, so the record must still hold a single
    // "X".
    model.AddSubscription(H(1), mine[0].Publisher.c_str(), mine[0].Formats.front().c_str());
    EXPECT_EQ(Render(model.GetPublishers(H(1))), "1:/a/b[X]");
}

// GoogleTest runs each statement in a child process and matches the pattern against its error
// output, so the model in this process stays unchanged. The parentheses are escaped because the
// pattern is a regular expression.
TEST(SubscriptionModelDeathTest, NullTextsStop) {
    SubscriptionModel model;
    // It is the null path that stops the process; a null format alone is accepted, as the cases
    // above show.
    EXPECT_DEATH(model.AddSubscription(H(1), nullptr, nullptr), "\\(publisher\\) != NULL");
    EXPECT_DEATH(model.GetSubscribers(nullptr), "\\(publisher\\) != NULL");
    EXPECT_DEATH(model.AddClientPolledSubscription(H(1), nullptr), "\\(pollName\\) != NULL");
    EXPECT_DEATH(model.AddLogSubscription(H(1), LogSubscription{H(2), 0, 0}), "Subscriber == subscriber");
}

}  // namespace
