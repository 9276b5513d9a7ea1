// The message classes of the command interface: the exec wire form with its arguments, the
// preset kinds it turns into, the alias and listing messages.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AddAlias.h"
#include "ClearPreset.h"
#include "ExecCommand.h"
#include "ExecuteAlias.h"
#include "ListAliases.h"
#include "ListInterfaces.h"
#include "MessageHandlerService.h"
#include "MessageSignalMap.h"
#include "RecallPreset.h"
#include "RemoveAlias.h"
#include "StorePreset.h"

namespace {

using Tarvinox::ExecCommand;
using Tarvinox::Message;

/// A map of the four exec words, for reading lines as the dispatcher does.
class ExecWords {
public:
    // The constructor ties each word to a signal member of this same object, so comparing signal
    // addresses tells a test which entry of the map was used. Because the map hands those
    // addresses out again, an ExecWords has to outlive any signal pointer that Read returned.
    ExecWords() {
        map.SetMessageSignalFactory(Tarvinox::MessageSignalFactory("exec", &exec, CreateExecCommand, nullptr));
        map.SetMessageSignalFactory(Tarvinox::MessageSignalFactory("store", &store, CreateStorePreset, nullptr));
        map.SetMessageSignalFactory(Tarvinox::MessageSignalFactory("recall", &recall, CreateRecallPreset, nullptr));
        map.SetMessageSignalFactory(Tarvinox::MessageSignalFactory("clear", &clear, CreateClearPreset, nullptr));
    }

    /// The message the dispatcher raises for "word parameters", and the signal it uses.
    std::unique_ptr<Message> Read(const std::string& word, const std::string& parameters,
                                  Tarvinox::Signal<Tarvinox::MessageSignalData>*& signal) {
        // A new reader is built for each call and gets nothing but the map, so one line read
        // cannot influence the next.
        Tarvinox::MessageHandlerService reader(map, nullptr, nullptr);
        Tarvinox::MessageSignalFactory entry;
        // BuildMessage fills `entry` with the factory of the message it finally built, which need
        // not be the one for `word`: reading "exec" with the command "Recall" leaves the recall
        // entry there. The signal must therefore be taken from `entry` after this call. The
        // message comes back as a raw pointer that the caller owns.
        std::unique_ptr<Message> message(reader.BuildMessage({word, parameters}, entry));
        signal = entry.MessageSignal();
        return message;
    }

    // Public so that a test can look up the entry of a word itself and compare its signal with the
    // one Read returned.
    Tarvinox::MessageSignalMap map;
    Tarvinox::Signal<Tarvinox::MessageSignalData> exec, store, recall, clear;
};

// Each message is filled through its setters and written, and the written line is then read into a
// second message. That checks the exact text and also that reading loses nothing.
TEST(CommandInterfaceMessages, ExecWireForms) {
    struct Case {
        // A null path or command goes to SetParameter as it is and leaves that member out of the
        // written object.
        const char* path;
        const char* command;
        std::vector<std::string> ordered;
        std::map<std::string, std::string> named;
        // Chooses the form of the line: true writes "exec", false writes the reply form "@exec".
        bool isCommand;
        const char* line;
    };
    // One ordered argument is written as a bare string and several as an array, so {"done"} gives
    // "arguments":"done" while {"a", "b"} gives ["a","b"]. Members come out in byte order, which
    // puts "Mute" before "gain". A list holding one empty string still writes "arguments":"",
    // unlike an empty list, which writes no such member.
    const Case cases[] = {
        {"/presets/1",
         "store",
         {"a", "b"},
         {},
         true,
         R"(exec {"arguments":["a","b"],"command":"store","path":"/presets/1"})"},
        {nullptr, "reboot", {"done"}, {}, false, R"(@exec {"arguments":"done","command":"reboot"})"},
        {"/a", "reboot", {}, {}, true, R"(exec {"command":"reboot","path":"/a"})"},
        {"/a",
         "mix",
         {},
         {{"gain", "3"}, {"Mute", "on"}},
         true,
         R"(exec {"arguments":{"Mute":"on","gain":"3"},"command":"mix","path":"/a"})"},
        {nullptr, nullptr, {""}, {}, false, R"(@exec {"arguments":""})"},
    };
    for (const Case& c : cases) {
        ExecCommand message;
        message.SetParameter(ExecCommand::kPath, c.path);
        message.SetParameter(ExecCommand::kCommand, c.command);
        // SetParms is called just for a list or map with entries, so the "/a" reboot case covers a
        // message whose arguments were never touched.
        if (!c.ordered.empty()) message.SetParms(c.ordered);
        if (!c.named.empty()) message.SetParms(c.named);
        const std::string line = message.ToNetworkFormat(c.isCommand);
        EXPECT_EQ(line, c.line);

        // What is written reads back.
        ExecCommand back;
        std::string error;
        // The last case has no command, and an object without a command text is refused on
        // reading, so there is no way back to check for it.
        if (c.command == nullptr) continue;
        // The whole line goes in here, word included, while the tests below pass the object alone.
        // FromNetworkFormat has to take both.
        ASSERT_TRUE(back.FromNetworkFormat(c.isCommand, line, error)) << line << ": " << error;
        // Writing the second message again compares path, command and arguments in one step,
        // including a single argument that was read from a bare string.
        EXPECT_EQ(back.ToNetworkFormat(c.isCommand), line);
    }
}

// Whatever JSON form "arguments" has, it must end up either in the ordered list or in the named
// map.
TEST(CommandInterfaceMessages, ExecReadsItsArguments) {
    struct Case {
        const char* text;
        std::vector<std::string> ordered;
        std::map<std::string, std::string> named;
    };
    // Plain values become text, so 5 is read as "5" and true as "true", each as a list of one. In
    // an object the number 2 becomes "2", but a null member such as "c" is dropped. A missing
    // "arguments" and a null one both leave the two containers empty.
    const Case cases[] = {
        {R"({"command":"x","arguments":"one"})", {"one"}, {}},
        {R"({"command":"x","arguments":["a","b"]})", {"a", "b"}, {}},
        {R"({"command":"x","arguments":5})", {"5"}, {}},
        {R"({"command":"x","arguments":true})", {"true"}, {}},
        {R"({"command":"x","arguments":{"a":"1","b":2,"c":null}})", {}, {{"a", "1"}, {"b", "2"}}},
        {R"({"command":"x"})", {}, {}},
        {R"({"command":"x","arguments":null})", {}, {}},
    };
    for (const Case& c : cases) {
        ExecCommand message;
        std::string error;
        ASSERT_TRUE(message.FromNetworkFormat(true, c.text, error)) << c.text << ": " << error;
        // Both containers are compared in each case, so arguments that also turned up in the wrong
        // one would be noticed.
        EXPECT_EQ(message.GetOrderedParms(), c.ordered) << c.text;
        EXPECT_EQ(message.GetNamedParms(), c.named) << c.text;
    }
}

TEST(CommandInterfaceMessages, ExecRefusesAnObjectWithoutACommandText) {
    // The texts cover a missing command, a command that is a number or an array, JSON that is no
    // object, a word that is no JSON, and an object that breaks off.
    for (const char* text :
         {R"({"path":"/a"})", R"({"command":5})", R"({"command":["x"]})", "[1]", "nothing", R"({"command":)"}) {
        ExecCommand message;
        std::string error;
        EXPECT_FALSE(message.FromNetworkFormat(true, text, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        // This matters most for the first text, which parses and carries a usable path: a refused
        // read must not leave that path behind in the message.
        EXPECT_FALSE(Tarvinox::HasValue(message, ExecCommand::kPath)) << text;
    }
    // "error" is never read from the wire; a path that is no text is left out.
    ExecCommand message;
    std::string error;
    // The read succeeds although "path" is a number. The 3 is not turned into "3", as a number
    // among the arguments would be.
    ASSERT_TRUE(message.FromNetworkFormat(true, R"({"command":"x","error":"e","path":3})", error));
    EXPECT_FALSE(Tarvinox::HasValue(message, ExecCommand::kError));
    EXPECT_FALSE(Tarvinox::HasValue(message, ExecCommand::kPath));
}

// A message that arrives as exec is raised as store, recall or clear when its command is one of
// those words, and as plain exec otherwise.
TEST(CommandInterfaceMessages, PresetCommandsTurnIntoTheirKinds) {
    struct Case {
        const char* parameters;
        const char* word;  ///< of the message raised
        const char* command;
    };
    // The command is matched in any case but as a whole word: "CLEAR" becomes clear, while
    // "restore" stays exec although it ends in "store".
    const Case cases[] = {
        {R"({"command":"Recall","path":"/p"})", "recall", "Recall"},
        {R"({"arguments":["a","b"],"command":"Store","path":"/p"})", "store", "Store"},
        {R"({"command":"CLEAR"})", "clear", "CLEAR"},
        {R"({"command":"reboot","path":"/a"})", "exec", "reboot"},
        {R"({"command":"restore"})", "exec", "restore"},
    };
    ExecWords words;
    for (const Case& c : cases) {
        Tarvinox::Signal<Tarvinox::MessageSignalData>* signal = nullptr;
        const std::unique_ptr<Message> message = words.Read("exec", c.parameters, signal);
        ASSERT_NE(message, nullptr) << c.parameters;
        EXPECT_STREQ(message->CommandName(), c.word);
        // CommandName() gives the lower-case word of the kind, whereas the command parameter keeps
        // the sender's spelling: "recall" against "Recall" in the first case.
        EXPECT_STREQ(message->GetParameter(ExecCommand::kCommand), c.command);
        // The signal must belong to the kind the message became. With the exec signal, handlers of
        // the preset word would not be reached.
        EXPECT_EQ(signal, words.map.GetMessageSignalFactory(c.word).MessageSignal()) << c.parameters;
        // Every kind goes back out as exec, with everything it carried.
        const std::string expected = std::string("exec ") + c.parameters;
        // Comparing with the input text works because the cases list their members in the order
        // the writer uses and without spaces. A new case has to be written the same way.
        EXPECT_EQ(message->ToNetworkFormat(true), expected);
    }
}

TEST(CommandInterfaceMessages, PresetWordsSentDirectlyReadTheirOwnForm) {
    struct Case {
        const char* word;
        const char* parameters;
        const char* path;  ///< null: none
        std::vector<std::string> ordered;
    };
    // Unlike an exec object, a preset object needs no command: "{}" is read as a store without a
    // path.
    const Case cases[] = {
        {"store", R"({"path":"p1"})", "p1", {}},
        {"recall", R"({"arguments":["a","b"],"path":"presets/2"})", "presets/2", {"a", "b"}},
        {"clear", R"({"path":"/p"})", "/p", {}},
        {"store", "{}", nullptr, {}},
        // The word names the command: a "command" member does not change the kind.
        {"store", R"({"command":"recall","path":"p1"})", "p1", {}},
        // A word that is no JSON still fills the path, as before.
        {"store", "p1", "p1", {}},
    };
    ExecWords words;
    for (const Case& c : cases) {
        // Adds the word and its parameters to each failure below, since the checks do not print
        // them themselves.
        SCOPED_TRACE(std::string(c.word) + " " + c.parameters);
        Tarvinox::Signal<Tarvinox::MessageSignalData>* signal = nullptr;
        const std::unique_ptr<Message> message = words.Read(c.word, c.parameters, signal);
        ASSERT_NE(message, nullptr);
        EXPECT_STREQ(message->CommandName(), c.word);
        EXPECT_EQ(signal, words.map.GetMessageSignalFactory(c.word).MessageSignal());
        // The command is filled from the word, even where the object has no "command" or names
        // another one: store with "command":"recall" still yields "store".
        EXPECT_STREQ(message->GetParameter(ExecCommand::kCommand), c.word);
        if (c.path != nullptr) {
            EXPECT_STREQ(message->GetParameter(ExecCommand::kPath), c.path);
        } else {
            EXPECT_FALSE(Tarvinox::HasValue(*message, ExecCommand::kPath));
        }
        EXPECT_EQ(static_cast<const Tarvinox::ParameterContainer&>(*message).GetOrderedParms(), c.ordered);
    }
}

// The map has no entry for "@exec". The "@" must be taken off before the lookup and kept as the
// reply flag, also when the exec then turns into a store.
TEST(CommandInterfaceMessages, APresetKeepsNamedArgumentsAndTheReplyFlag) {
    ExecWords words;
    Tarvinox::Signal<Tarvinox::MessageSignalData>* signal = nullptr;
    const std::unique_ptr<Message> message =
        words.Read("@exec", R"({"arguments":{"slot":"2"},"command":"store","path":"/p"})", signal);
    // The cast checks the real class of the object and gives access to its own getters. The
    // pointer is borrowed; `message` stays the owner.
    const auto* preset = dynamic_cast<const Tarvinox::StorePreset*>(message.get());
    ASSERT_NE(preset, nullptr);
    EXPECT_TRUE(preset->GetIsReply());
    EXPECT_EQ(preset->GetNamedParms(), (std::map<std::string, std::string>{{"slot", "2"}}));
    EXPECT_EQ(preset->ToNetworkFormat(false), R"(@exec {"arguments":{"slot":"2"},"command":"store","path":"/p"})");
}

TEST(CommandInterfaceMessages, NewPresetsCarryTheirKind) {
    const std::unique_ptr<Message> store(CreateStorePreset());
    const std::unique_ptr<Message> recall(CreateRecallPreset());
    const std::unique_ptr<Message> clear(CreateClearPreset());
    const std::unique_ptr<Message> exec(CreateExecCommand());
    // A created preset already carries its command, so it can be sent without setting one.
    // CreateExecCommand() presets nothing, which is why the exec below writes an empty object.
    EXPECT_EQ(store->ToNetworkFormat(true), R"(exec {"command":"store"})");
    EXPECT_EQ(recall->ToNetworkFormat(true), R"(exec {"command":"recall"})");
    EXPECT_EQ(clear->ToNetworkFormat(true), R"(exec {"command":"clear"})");
    EXPECT_STREQ(exec->CommandName(), "exec");
    EXPECT_EQ(exec->ToNetworkFormat(false), "@exec {}");
}

TEST(CommandInterfaceMessages, AnAliasCallTravelsUnderItsName) {
    const std::unique_ptr<Message> fresh(CreateExecuteAlias());
    // "Call" is the word an ExecuteAlias has until SetCommandName replaces it with the name of an
    // alias.
    EXPECT_STREQ(fresh->CommandName(), "Call");

    Tarvinox::ExecuteAlias call;
    call.SetCommandName("Mute1");
    // AddAutoParameter numbers the values in the order of the calls: "on" becomes p0 and "5"
    // becomes p1.
    call.AddAutoParameter("on");
    call.AddAutoParameter("5");
    EXPECT_EQ(call.ToNetworkFormat(true), R"(Mute1 {"p0":"on","p1":"5"})");
    // The caller owns the clone. It has to carry the replaced word as well as the parameters, or
    // the copy would go out as "Call".
    const std::unique_ptr<Message> copy(call.Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->ToNetworkFormat(true), R"(Mute1 {"p0":"on","p1":"5"})");
}

TEST(CommandInterfaceMessages, AliasAndListingMessagesWriteWhatWasSet) {
    Tarvinox::AddAlias add;
    add.SetParameter(Tarvinox::AddAlias::kAliasName, "m");
    EXPECT_EQ(add.ToNetworkFormat(false), R"(@AddAlias {"AliasName":"m"})");
    std::string error;
    // Reading adds to what is already set: AliasName stays "m" because the text does not mention
    // it. "interfaceversion" is matched in any case and later written in the message's own
    // spelling, and the unknown member "Other" is dropped.
    ASSERT_TRUE(add.FromNetworkFormat(true, R"({"InterfaceName":"TestIf","interfaceversion":"1","Other":"x"})", error));
    EXPECT_EQ(add.ToNetworkFormat(true),
              R"(AddAlias {"AliasName":"m","InterfaceName":"TestIf","InterfaceVersion":"1"})");

    Tarvinox::RemoveAlias remove;
    EXPECT_EQ(remove.ToNetworkFormat(true), "RemoveAlias {}");

    // Both listing messages travel under the word "list", so the command parameter is what tells
    // aliases from interfaces.
    Tarvinox::ListAliases aliases;
    aliases.SetParameter(Tarvinox::ListAliases::kCommand, "aliases");
    EXPECT_EQ(aliases.ToNetworkFormat(true), R"(list {"command":"aliases"})");
    Tarvinox::ListInterfaces interfaces;
    interfaces.SetParameter(Tarvinox::ListInterfaces::kCommand, "interfaces");
    interfaces.SetParameter(Tarvinox::ListInterfaces::kInterfaceName, "TestIf");
    // Upper-case letters sort before lower-case ones, so InterfaceName comes before command
    // whatever the order of the setters.
    EXPECT_EQ(interfaces.ToNetworkFormat(false), R"(@list {"InterfaceName":"TestIf","command":"interfaces"})");
}

}  // namespace
