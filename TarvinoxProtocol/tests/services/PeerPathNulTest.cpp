// Every word a peer names a path, name or alias with, read as the dispatcher reads it: a
// NUL inside such a text never leaves the text before it behind as what the word names.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AddAlias.h"
#include "AddAttribute.h"
#include "ClearPreset.h"
#include "DelFile.h"
#include "EventCommand.h"
#include "ExecCommand.h"
#include "ExecuteAlias.h"
#include "FolderModificationService.h"
#include "FreeSpace.h"
#include "GetFile.h"
#include "ListCommand.h"
#include "ListFiles.h"
#include "ListFolder.h"
#include "MKDIR.h"
#include "MessageHandlerService.h"
#include "MessageSignalMap.h"
#include "MultiPublishValue.h"
#include "MultiSetGetWorker.h"
#include "NavigateFolder.h"
#include "OldMultiGetValue.h"
#include "PollSubscription.h"
#include "PutFile.h"
#include "RMDIR.h"
#include "RecallPreset.h"
#include "RecurseFolder.h"
#include "RecursiveMultiGet.h"
#include "RemoveAlias.h"
#include "RemoveAttribute.h"
#include "StorePreset.h"
#include "SubscribeEvent.h"
#include "Subscribe.h"
#include "SubscribePoll.h"
#include "SubscribePollWorker.h"
#include "UnsubscribeEvent.h"
#include "Unsubscribe.h"
#include "UnsubscribePoll.h"

namespace {

using Tarvinox::Message;

/// Every text the message names: its parameters, its entries' paths and names, its poll
/// targets.
std::vector<std::string> NamedTexts(const Message& message) {
    // Gathers from the three places where a message may keep a name, because the words differ in
    // where they store it. The casts give null for a message of another kind, and that part is
    // then skipped.
    std::vector<std::string> texts;
    for (const Tarvinox::MessageParameter& parameter : message.GetParameters()) {
        // A parameter never given reads as its own name.
        if (HasValue(message, parameter.ParameterName().c_str())) texts.push_back(parameter.ParameterValue(0));
    }
    if (const auto* worker = dynamic_cast<const Tarvinox::MultiSetGetWorker*>(&message)) {
        for (const auto& group : worker->GetValues()) {
            texts.push_back(group.first);
            for (const Tarvinox::MultiValueEntry& entry : group.second) {
                // Path() may be null, and a string must not be built from null; Name() is used
                // unchecked. Building a string from the pointer stops at the first NUL, so a path
                // kept with a NUL inside appears here as the text before it, which is just what
                // the tests look for.
                if (entry.Path() != nullptr) texts.push_back(entry.Path());
                texts.push_back(entry.Name());
            }
        }
    }
    if (const auto* poll = dynamic_cast<const Tarvinox::SubscribePollWorker*>(&message)) {
        texts.insert(texts.end(), poll->GetTargets().begin(), poll->GetTargets().end());
    }
    return texts;
}

/// The message the dispatcher raises for `line` ("word parameters"), or null.
std::unique_ptr<Message> Read(const char* word, Message* (*factory)(), const std::vector<std::string>& words) {
    // The map knows this one word only, so the message comes from `factory` or not at all. The
    // first of `words` is the word itself and the rest are its parameters. Map, signal and reader
    // end with this call, so the message is used afterwards only for the texts it holds.
    Tarvinox::MessageSignalMap map;
    Tarvinox::Signal<Tarvinox::MessageSignalData> signal;
    map.SetMessageSignalFactory(Tarvinox::MessageSignalFactory(word, &signal, factory, nullptr));
    Tarvinox::MessageHandlerService reader(map, nullptr, nullptr);
    Tarvinox::MessageSignalFactory entry;
    // The caller takes ownership of the message. `entry` is filled in by the reader and not needed
    // here.
    return std::unique_ptr<Message>(reader.BuildMessage(words, entry));
}

/// Whether the message names `text`; what it names goes to `named`.
bool Names(const std::unique_ptr<Message>& message, const std::string& text, std::string* named = nullptr) {
    // A refused line names nothing, so it passes a test that expects false. That result alone
    // would also come from a word that can never be read, which is why the tests pair it with a
    // text that must be found.
    if (!message) return false;
    bool found = false;
    // Goes on after a match so that `named` lists the complete set for the failure message. Only
    // an equal text counts; a longer one that merely begins with `text` does not.
    for (const std::string& each : NamedTexts(*message)) {
        if (named != nullptr) *named += "[" + each + "]";
        found = found || each == text;
    }
    return found;
}

// One row of the table: a word, the function that makes its message, and one place in its
// parameters where a peer can put a name.
struct Case {
    const char* word;
    Message* (*factory)();
    /// The parameter text; "@" stands for the named text, which is sent once with a NUL
    /// and more after it, once as it is.
    const char* parameters;
    const char* named;
};

/// `parameters` with "@" replaced by `text`.
std::string Filled(const char* parameters, const std::string& text) {
    // Replaces the first "@" only, and `parameters` must contain one: without it, find returns
    // npos and replace throws. For example, {"path":"@"} with "p1" becomes {"path":"p1"}.
    std::string filled = parameters;
    filled.replace(filled.find('@'), 1, text);
    return filled;
}

TEST(PeerPathNul, NoWordNamesTheTextBeforeANul) {
    // A word has several rows when it takes names in several places: "set" as a single path, as
    // the path of a later list entry and as a key inside "value". In the last form the expected
    // text is the key alone, since NamedTexts lists entry names apart from their paths. A new word
    // that takes a path needs a row here.
    const Case cases[] = {
        {"store", CreateStorePreset, R"({"path":"@"})", "p1"},
        {"recall", CreateRecallPreset, R"({"path":"@"})", "p1"},
        {"clear", CreateClearPreset, R"({"path":"@"})", "p1"},
        {"exec", CreateExecCommand, R"({"command":"store","path":"@"})", "p1"},
        {"exec", CreateExecCommand, R"({"command":"@","path":"p1"})", "store"},
        {"set", CreateSetValue, R"({"path":"@","value":"x"})", "/commonConfig/name"},
        {"set", CreateSetValue, R"([{"path":"/x/y","value":"1"},{"path":"@","value":"x"}])", "/commonConfig/name"},
        {"set", CreateSetValue, R"({"path":"/commonConfig","value":{"@":"x"}})", "name"},
        {"get", CreateGetValue, R"({"path":"@"})", "/commonConfig/name"},
        {"get", CreateGetValue, R"({"path":"/commonConfig","value":{"@":null}})", "name"},
        {"MGet", CreateMultiGetValue, R"({"path":"@"})", "/commonConfig/name"},
        {"subscribe", CreateSubscribe, R"({"path":"@"})", "/commonConfig"},
        {"subscribe", CreateSubscribe, R"({"path":"/commonConfig","value":{"@":null}})", "name"},
        {"unsubscribe", CreateUnsubscribe, R"({"path":"@"})", "/commonConfig"},
        {"publish", CreatePublish, R"({"path":"@","value":"x"})", "/commonConfig/name"},
        {"subscribeevent", CreateSubscribeEvent, R"({"path":"@"})", "/commonConfig/devicestate"},
        {"unsubscribeevent", CreateUnsubscribeEvent, R"({"path":"@"})", "/commonConfig/devicestate"},
        {"event", CreateEventCommand, R"({"path":"@","value":"v"})", "/commonConfig/devicestate"},
        {"subscribepoll", CreateSubscribePoll, R"({"name":"@","targets":["/x/y"]})", "poll"},
        {"subscribepoll", CreateSubscribePoll, R"({"name":"poll","targets":["/x/y","@"]})", "/commonConfig/name"},
        {"unsubscribepoll", CreateUnsubscribePoll, R"({"name":"@"})", "poll"},
        {"poll", CreatePollSubscription, R"({"name":"@"})", "poll"},
        {"ls", CreateListFolder, R"({"path":"@"})", "/commonConfig"},
        {"cd", CreateNavigateFolder, R"({"path":"@"})", "/commonConfig"},
        {"rls", CreateRecurseFolder, R"({"path":"@"})", "/commonConfig"},
        {"RMGet", CreateRecursiveMultiGet, R"({"path":"@"})", "/commonConfig"},
        {"add", CreateAddAttribute, R"({"type":"Attribute","path":"@","value":"v"})", "/x/a"},
        {"remove", CreateRemoveAttribute, R"({"path":"@"})", "/x/a"},
        {"AddAlias", CreateAddAlias, R"({"InterfaceName":"i","InterfaceVersion":"1","AliasName":"@"})", "al"},
        {"RemoveAlias", CreateRemoveAlias, R"({"AliasName":"@"})", "al"},
        {"list", CreateListCommand, R"({"command":"@"})", "aliases"},
        {"getfile", CreateGetFile, R"({"path":"@","State":"Begin"})", "Device/Presets/p1"},
        {"putfile", CreatePutFile, R"({"path":"@","State":"Begin","length":"1"})", "Device/Presets/p1"},
        {"deletefile", CreateDeleteFile, R"({"path":"@"})", "Device/Presets/p1"},
        {"listfiles", CreateListFiles, R"({"path":"@"})", "Device/Presets"},
        {"freespace", CreateFreeSpace, R"({"path":"@"})", "Device"},
        {"mkdir", CreateMKDIR, R"({"path":"@"})", "Device/d"},
        {"rmdir", CreateRMDIR, R"({"path":"@"})", "Device/d"},
    };
    const std::string cut("\0zzz", 4);
    for (const Case& c : cases) {
        const std::string escaped = Filled(c.parameters, std::string(c.named) + "\\u0000zzz");
        std::string named;
        // Holds if the line is refused or if the name is kept in some other form; it fails when
        // the bare text, such as "p1", turns up among the names.
        EXPECT_FALSE(Names(Read(c.word, c.factory, {c.word, escaped}), c.named, &named))
            << c.word << " " << escaped << " names " << named;
        // The same text without the NUL is named: the word reads where the test looks.
        const std::string plain = Filled(c.parameters, c.named);
        EXPECT_TRUE(Names(Read(c.word, c.factory, {c.word, plain}), c.named)) << c.word << " " << plain;
    }
}

// These words are not JSON, so the NUL is in the string itself and the lengths are given by hand:
// 2 + 1 + 3 = 6 for the alias and 17 + 1 + 3 = 21 for the path.
TEST(PeerPathNul, AWordOrPositionalPathWithANulNamesNothing) {
    const std::string aliasWithNul("al\0zzz", 6);
    // Here the NUL is in the word. "al" is registered, and a lookup that stopped at the NUL would
    // find it and build a message.
    EXPECT_EQ(Read("al", CreateExecuteAlias, {aliasWithNul, "{}"}), nullptr);
    const std::string pathWithNul("Device/Presets/p1\0zzz", 21);
    // The positional form gives path and state as separate words without parameter names. The line
    // after it sends the same words without the NUL and must find the path.
    EXPECT_FALSE(Names(Read("getfile", CreateGetFile, {"getfile", pathWithNul, "Begin"}), "Device/Presets/p1"));
    EXPECT_TRUE(Names(Read("getfile", CreateGetFile, {"getfile", "Device/Presets/p1", "Begin"}), "Device/Presets/p1"));
}

}  // namespace
