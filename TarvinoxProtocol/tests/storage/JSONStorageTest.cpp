/*
 * Checks JSONStorage through its public operations: reads and writes with their access rules,
 * container requests, model replacement, sync data, log history, descriptors, attributes and added
 * paths. Most tests build a storage from one shared definition, act on it, and then compare what
 * can be seen from outside: answers, the model streamed as text, console lines and the changes an
 * observer recorded. Each test makes its own storage, so no model state passes from one to the
 * next. Small derived classes near the end check that the storage still works when a subclass
 * brings the model or overrides an operation.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CommandQueue.h"
#include "ConsoleLogCapture.h"
#include "DescriptorObject.h"
#include "FakeDriver.h"
#include "FakeSubscriptionService.h"
#include "FakeTransport.h"
#include "JSONStorage.h"
#include "ModelText.h"
#include "ObjectParamContainer.h"
#include "ValueChangeRecorder.h"

namespace {

using pelstromtest::FakeDriver;
using pelstromtest::FakeSubscriptionService;
using pelstromtest::ValueChangeRecorder;
using sturmetest::ConsoleLogCapture;
using Tarvinox::ContainerFormatValue;
using Tarvinox::FormatValuePair;
using Tarvinox::IStorage;
using Tarvinox::JSONStorage;
using Tarvinox::JsonModelCaseInsensitive;
using Tarvinox::MessageParameter;
using Tarvinox::ObjectParamContainer;
using testing::ElementsAre;
using testing::IsEmpty;

// The shared model of most tests. The constructor lower-cases it, names and values alike, so
// "Input One" reads as "input one" and "X" as "x". Many tests count on the exact values and on
// which entries exist, so a new entry or a changed value here can break expectations far below.
const char* const kDefinition = R"({
    "Channel 1": {".type": "obj", "Name": "Input One",
        "Gain": {".type": "param", ".value": "0"},
        "Mute": {".type": "param", ".value": "false"}},
    "Channel 2": {".type": "obj",
        "Gain": {".type": "param", ".value": "-3"},
        "Mute": {".type": "param", ".value": "true"}},
    "Gain": {".type": "param", ".value": "7"},
    "Mix": {".type": "obj",
        "b": {".type": "param", ".value": "2"},
        "a": {".type": "param", ".value": "1"},
        "c": {".type": "obj", "x": {".type": "param", ".value": "X"}},
        "Flags": {".type": "param", ".value": "on,off"}},
    "Locked": {".type": "param", ".access": "ro", ".value": "1"},
    "Secret": {".type": "param", ".access": "wo,ro", ".value": "hunter2"},
    "List": {".type": "obj", ".prototype": {".type": "param", ".value": "new"}},
    "Device": {"name": "Mixer", "parameters": {"level": {"type": "decimal", "units": "dB"}}},
    "Broken": {"parameters": {"level": {"type": "nosuch"}}}
})";

/// The identified lines of a captured console text, without their time stamps.
std::vector<std::string> LogLines(const std::string& captured) {
    std::vector<std::string> lines;
    std::istringstream in(captured);
    std::string line;
    while (std::getline(in, line)) {
        // A line without the "TQ" mark is dropped, and in the others everything before the mark is
        // cut off. That removes the time stamp, so tests can compare whole lines for equality.
        const std::string::size_type id = line.find("TQ");
        if (id != std::string::npos) lines.push_back(line.substr(id));
    }
    return lines;
}

/// A one-entry container: `path` -> `name` -> the given (format, value) pairs.
ObjectParamContainer Request(const std::string& path, const std::string& name,
                             const std::vector<std::string>& values) {
    ContainerFormatValue set;
    // Values are added under the same name, so {"4", "5"} gives one entry with two pairs in that
    // order, not two entries. An empty string still makes a pair, which is how the tests ask for a
    // read without a value.
    for (const std::string& value : values) set.AddContainer(name, value, nullptr, false);
    ObjectParamContainer container;
    container.AddContainers(path, set);
    return container;
}

/// The pairs of `name` in the sets of `path`, all sets together.
std::vector<FormatValuePair> Pairs(ObjectParamContainer& container, const std::string& path,
                                   const std::string& name) {
    std::vector<FormatValuePair> pairs;
    std::vector<ContainerFormatValue>* sets = container.GetContainers(path);
    // A path the container does not hold gives an empty list, so a test sees a missing set as a
    // failed comparison and not as a crash.
    if (sets == nullptr) return pairs;
    for (ContainerFormatValue& set : *sets) {
        const std::vector<FormatValuePair>* found = set.GetContainer(name);
        if (found != nullptr) pairs.insert(pairs.end(), found->begin(), found->end());
    }
    return pairs;
}

/// "value" or "value!error" for each pair.
std::vector<std::string> Answers(const std::vector<FormatValuePair>& pairs) {
    std::vector<std::string> answers;
    for (const FormatValuePair& pair : pairs)
        answers.push_back(pair.error.empty() ? pair.value : pair.value + "!" + pair.error);
    return answers;
}

std::string Read(IStorage& storage, const char* path) {
    // The start value tells two failures apart: "<refused>" means the call returned false,
    // "<unread>" would mean it returned true without setting the value.
    std::string value = "<unread>";
    return storage.GetValueForPath(path, nullptr, value, Tarvinox::kNoConnection) ? value : "<refused>";
}

// Shows the stored model without the access rules of a read, so it also reveals write-only values.
// A storage without a model gives an empty text.
std::string Streamed(IStorage& storage) {
    std::ostringstream out;
    storage.Stream(out);
    return out.str();
}

// One access text with all that is expected of it. Each case runs twice, with the read-only check
// and without it, and the null members mean that no refusal is expected.
struct AccessCase {
    const char* access;     // null: no ".access" member
    const char* read;       // what GetValueForPath answers, null when refused
    const char* readLog;    // the model's line for a refused read
    const char* checkedLog; // the model's line for a refused checked write, null when accepted
    const char* plainLog;   // the same for an unchecked write
    const char* shown;      // the value as the "Unable to set" line shows it
    // Whether an accepted write reaches the observer; it has no part in whether the write is
    // accepted.
    bool notifies;
};

TEST(JSONStorage, AccessRulesThroughTheStorage) {
    const char* const readOnly = "TQD701E Path is readonly in descriptor (/p)";
    const char* const constant = "TQD701E Path is constant in descriptor (/p)";
    const char* const writeOnly = "TQD701E Path is writeonly in descriptor (/p)";
    // Traced for "wo,ro": the read is refused as writeonly, the checked write is refused as
    // readonly, and the unchecked write goes through and notifies. With "c" both writes are
    // refused, since the constant rule does not depend on the check.
    const AccessCase cases[] = {
        {nullptr, "1", nullptr, nullptr, nullptr, "9", true},
        {"rw", "1", nullptr, nullptr, nullptr, "9", true},
        {"ro", "1", nullptr, readOnly, nullptr, "9", true},
        // The definition is lower-cased, so letter case in access texts does not matter.
        {"RO,NVO", "1", nullptr, readOnly, nullptr, "9", true},
        {"wo", nullptr, writeOnly, nullptr, nullptr, "***", true},
        {"wo,ro", nullptr, writeOnly, readOnly, nullptr, "***", true},
        {"c", "5", nullptr, constant, constant, "9", true},
        {"wo,c", nullptr, writeOnly, constant, constant, "***", true},
        {"nsub", "1", nullptr, nullptr, nullptr, "9", false},
        {"ro,nsub", "1", nullptr, readOnly, nullptr, "9", false},
    };
    for (const AccessCase& c : cases) {
        SCOPED_TRACE(c.access != nullptr ? c.access : "<no access>");
        // The text stays open after the default so that an access member can follow before the
        // braces close. The value 1 and the default 5 differ on purpose: a constant must answer 5,
        // everything else readable 1.
        std::string definition = R"({"P": {".type": "param", ".value": "1", ".default": "5")";
        if (c.access != nullptr) definition += std::string(R"(, ".access": ")") + c.access + "\"";
        definition += "}}";
        for (bool checkReadOnly : {true, false}) {
            SCOPED_TRACE(checkReadOnly ? "checked" : "unchecked");
            // A new storage for each run, because an accepted write leaves 9 in the model and
            // would spoil the read expected by the next one.
            FakeDriver driver;
            JSONStorage storage(&driver, definition);
            ValueChangeRecorder recorder;
            storage.SetStorageEventHandler(&recorder);

            {
                // The capture is limited to this block, so the lines of the read do not mix with
                // those of the write below.
                ConsoleLogCapture log(TarvinoxLog::kDetail);
                EXPECT_EQ(Read(storage, "/P"), c.read != nullptr ? c.read : "<refused>");
                const std::vector<std::string> lines = LogLines(log.Text());
                if (c.readLog != nullptr) EXPECT_THAT(lines, ElementsAre(c.readLog));
                else EXPECT_THAT(lines, IsEmpty());
            }
            {
                ConsoleLogCapture log(TarvinoxLog::kSilent);
                // Finding a path follows the read rules: a write-only path counts as not found,
                // even though a write to it can succeed.
                EXPECT_EQ(storage.VerifyPath("/p", 0),
                          c.read != nullptr ? IStorage::kPathFound : IStorage::kPathNotFound);
            }

            const char* refusal = checkReadOnly ? c.checkedLog : c.plainLog;
            ConsoleLogCapture log(TarvinoxLog::kDetail);
            EXPECT_EQ(storage.SetValueForPath("/P", "fmt", "9", checkReadOnly), refusal == nullptr);
            const std::vector<std::string> lines = LogLines(log.Text());
            if (refusal != nullptr) {
                // The order matters: first the model gives its reason with the lower-cased path,
                // then the storage reports the failed write with the path as the caller spelled
                // it. For a write-only path the value is shown as "***", so the log does not give
                // it away.
                EXPECT_THAT(lines, ElementsAre(refusal, std::string("TQ7501E Unable to set (path: /P; value:") +
                                                            c.shown + ")"));
                EXPECT_THAT(recorder.Changes(), IsEmpty());
                // The model text is searched because a read would not do here: it is refused for
                // write-only paths and answers the default for constants.
                EXPECT_NE(Streamed(storage).find(R"(".value" : "1")"), std::string::npos);
                continue;
            }
            EXPECT_THAT(lines, IsEmpty());
            EXPECT_NE(Streamed(storage).find(R"(".value" : "9")"), std::string::npos);
            // This must stop the test on a wrong count, since the first change is indexed right
            // after it.
            ASSERT_EQ(recorder.Changes().size(), c.notifies ? 1u : 0u);
            if (c.notifies) {
                const ValueChangeRecorder::Change& change = recorder.Changes()[0];
                // The observer gets the lower-cased path although the write used "/P", so
                // observers have to compare with lower-case paths.
                EXPECT_EQ(change.path, "/p");
                EXPECT_EQ(change.format, "fmt");
                EXPECT_EQ(change.value, "9");
                EXPECT_TRUE(change.flag);
            }
        }
    }
}

TEST(JSONStorage, PathsMatchWhateverTheirCase) {
    JSONStorage storage(nullptr, kDefinition);
    ValueChangeRecorder recorder;
    storage.SetStorageEventHandler(&recorder);
    // The last spelling also lacks the leading slash and has one at the end; both are accepted as
    // the same path.
    for (const char* path : {"/channel 1/gain", "/CHANNEL 1/GAIN", "/Channel 1/Gain", "channel 1/gain/"})
        EXPECT_EQ(Read(storage, path), "0") << path;
    // This value comes from the constructor's text and is therefore lower-cased. The value written
    // next keeps its capital letter, because lower-casing applies to the definition and not to
    // later writes.
    EXPECT_EQ(Read(storage, "/Channel 1/Name"), "input one");

    EXPECT_TRUE(storage.SetValueForPath("/CHANNEL 1/Gain", nullptr, "Loud", true));
    EXPECT_EQ(Read(storage, "/channel 1/gain"), "Loud");
    ASSERT_EQ(recorder.Changes().size(), 1u);
    EXPECT_EQ(recorder.Changes()[0].path, "/channel 1/gain");
    // The write passed a null format, which the recorder shows as this text.
    EXPECT_EQ(recorder.Changes()[0].format, "<null>");
    EXPECT_EQ(recorder.Changes()[0].value, "Loud");
}

TEST(JSONStorage, MissingPathsFailQuietly) {
    JSONStorage storage(nullptr, kDefinition);
    ConsoleLogCapture log(TarvinoxLog::kDebug);
    // Three different cases: a name that does not exist, a step below a parameter, and an object
    // without a value. The last counts as a successful read and empties the string; the two
    // failures must leave it as it was.
    for (const char* path : {"/nothing", "/gain/deeper", "/mix/c"}) {
        std::string value = "kept";
        const bool read = storage.GetValueForPath(path, "fmt", value, Tarvinox::kNoConnection);
        // An object descriptor reads as its (absent) ".value".
        EXPECT_EQ(read, std::string(path) == "/mix/c") << path;
        EXPECT_EQ(value, read ? "" : "kept") << path;
    }
    std::string value = "kept";
    // A null path is an ordinary failure here, with the value untouched and nothing logged even at
    // debug level.
    EXPECT_FALSE(storage.GetValueForPath(nullptr, nullptr, value, nullptr));
    EXPECT_EQ(value, "kept");
    EXPECT_EQ(storage.VerifyPath(nullptr, 0), IStorage::kPathNotFound);
    EXPECT_THAT(LogLines(log.Text()), IsEmpty());
}

TEST(JSONStorage, RefusedReadOnlySetThroughAContainer) {
    FakeDriver driver;
    JSONStorage storage(&driver, kDefinition);
    ValueChangeRecorder recorder;
    storage.SetStorageEventHandler(&recorder);
    // Two values for the same read-only entry, to see what happens to the second once the first is
    // refused.
    ObjectParamContainer container = Request("/", "Locked", {"9", "10"});

    ConsoleLogCapture log(TarvinoxLog::kDetail);
    storage.SetObjectsParameters(container);
    // One pair of lines for two values: after the refusal of 9 the storage does not try 10, or
    // there would be four lines.
    EXPECT_THAT(LogLines(log.Text()),
                ElementsAre("TQD701E Path is readonly in descriptor (/locked)",
                            "TQ7501E Unable to set (path: /Locked; value:9)"));
    // The first pair keeps the requested value; the second is neither written nor read, and
    // its answer says so rather than reading as set.
    EXPECT_THAT(Answers(Pairs(container, "/", "Locked")),
                ElementsAre("9!Path not found.", "10!Path not found."));
    EXPECT_EQ(Read(storage, "/locked"), "1");
    EXPECT_THAT(recorder.Changes(), IsEmpty());

    // Without the read-only check the program's own write goes through and notifies.
    EXPECT_TRUE(storage.SetValueForPath("/locked", "n", "3", false));
    EXPECT_EQ(Read(storage, "/locked"), "3");
    // The count is one for the whole test, so the refused writes above did not notify, and the
    // unchecked one did so once.
    ASSERT_EQ(recorder.Changes().size(), 1u);
    EXPECT_EQ(recorder.Changes()[0].format, "n");
}

TEST(JSONStorage, SetWritesAndReadsBack) {
    JSONStorage storage(nullptr, kDefinition);
    ValueChangeRecorder recorder;
    storage.SetStorageEventHandler(&recorder);
    // Both values are written in turn, so 5 is what remains in the model, while each pair still
    // answers with its own value.
    ObjectParamContainer container = Request("/Channel 1", "Gain", {"4", "5"});
    container.AddContainers("/mix", [] {
        ContainerFormatValue set;
        set.AddContainer("flags", "a,b", "text", false);
        set.AddContainer("missing", "1", nullptr, false);
        return set;
    }());
    storage.SetObjectsParameters(container);

    EXPECT_THAT(Answers(Pairs(container, "/Channel 1", "Gain")), ElementsAre("4", "5"));
    const std::vector<FormatValuePair> flags = Pairs(container, "/mix", "flags");
    ASSERT_EQ(flags.size(), 1u);
    EXPECT_EQ(flags[0].value, "a,b");
    EXPECT_TRUE(flags[0].isFlags);
    EXPECT_THAT(Answers(Pairs(container, "/mix", "missing")), ElementsAre("1!Path not found."));
    EXPECT_EQ(Read(storage, "/channel 1/gain"), "5");
    // Three accepted writes make three changes: gain 4, gain 5, then the flags. The missing name
    // adds none, and the sets are handled in the order they were added, which is why the flags
    // come at index 2.
    ASSERT_EQ(recorder.Changes().size(), 3u);
    EXPECT_EQ(recorder.Changes()[2].path, "/mix/flags");
    EXPECT_EQ(recorder.Changes()[2].format, "text");
}

TEST(JSONStorage, PeersCannotReachDotMembers) {
    JSONStorage storage(nullptr, kDefinition);
    ValueChangeRecorder recorder;
    storage.SetStorageEventHandler(&recorder);
    // The dot stands in the last name for some paths and in an earlier step for others, as in
    // "/mix/./a" and "/mix/../gain", so checking just the last name would not be enough.
    const char* const paths[] = {"/locked/.access", "/secret/.value", "/list/.prototype",
                                 "/list/.prototype/.value", "/mix/./a", "/mix/../gain"};
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(storage.VerifyPath(path, 0), IStorage::kPathNotFound);

        const std::string full = path;
        // Splits at the last slash, as a peer's request does with path and name:
        // "/list/.prototype/.value" becomes "/list/.prototype" and ".value".
        const std::string::size_type slash = full.rfind('/');
        ObjectParamContainer get = Request(full.substr(0, slash), full.substr(slash + 1), {"old"});
        storage.GetObjectsParameters(get, true);
        EXPECT_THAT(Answers(Pairs(get, full.substr(0, slash), full.substr(slash + 1))),
                    ElementsAre("old!Path not found."));

        // "rw" is tried because it would open a read-only path if it reached ".access". Both pairs
        // must come back refused with the requested value kept.
        ObjectParamContainer set = Request(full.substr(0, slash), full.substr(slash + 1), {"rw", "x"});
        storage.SetObjectsParameters(set);
        EXPECT_THAT(Answers(Pairs(set, full.substr(0, slash), full.substr(slash + 1))),
                    ElementsAre("rw!Path not found.", "x!Path not found."));
    }
    // A direct read by the program does reach dot members, so the barrier lies in VerifyPath and
    // the container operations. These reads also prove that the sets above changed nothing.
    EXPECT_EQ(Read(storage, "/locked/.access"), "ro");
    EXPECT_EQ(Read(storage, "/secret/.value"), "hunter2");

    // Expanding a dot member lists nothing either.
    ObjectParamContainer expand = Request("/list", ".prototype", {""});
    storage.GetObjectsParameters(expand, true);
    EXPECT_THAT(expand.GetContainerNames(), ElementsAre("/list"));
    EXPECT_THAT(recorder.Changes(), IsEmpty());
}

TEST(JSONStorage, GetWithoutExpansionSplitsOnlyTheChannels) {
    JSONStorage storage(nullptr, kDefinition);
    // Four names at the root, of which the two channels are objects that get split into their
    // parameters even without expansion. "mix" is an object too but must not be split.
    ContainerFormatValue names;
    names.AddContainer("channel 1", nullptr, 0);
    names.AddContainer("channel 2", nullptr, 0);
    names.AddContainer("gain", nullptr, 0);
    names.AddContainer("mix", nullptr, 0);
    ObjectParamContainer container;
    container.AddContainers("/", names);
    container.AddContainers("/mix", [] {
        ContainerFormatValue set;
        set.AddContainer("c", nullptr, 0);
        set.AddContainer("nothing", nullptr, 0);
        return set;
    }());

    storage.GetObjectsParameters(container, false);
    // "/channel 1" and "/channel 2" were added by the call. "/mix" was requested, and there is no
    // "/mix/c", which would appear if other objects were expanded.
    EXPECT_THAT(container.GetContainerNames(), ElementsAre("/", "/channel 1", "/channel 2", "/mix"));
    EXPECT_THAT(Answers(Pairs(container, "/channel 1", "gain")), ElementsAre("0"));
    EXPECT_THAT(Answers(Pairs(container, "/channel 1", "mute")), ElementsAre("false"));
    EXPECT_THAT(Answers(Pairs(container, "/channel 2", "gain")), ElementsAre("-3"));
    EXPECT_THAT(Answers(Pairs(container, "/channel 2", "mute")), ElementsAre("true"));
    EXPECT_THAT(Answers(Pairs(container, "/", "gain")), ElementsAre("7"));
    // The object entries stay and read as their absent ".value".
    EXPECT_THAT(Answers(Pairs(container, "/", "channel 1")), ElementsAre(""));
    EXPECT_THAT(Answers(Pairs(container, "/mix", "nothing")), ElementsAre("!Path not found."));

    // Elsewhere than the root the channel names are plain names.
    ObjectParamContainer nested = Request("/mix", "channel 1", {""});
    storage.GetObjectsParameters(nested, false);
    // Had the name been treated as a channel here, a further path would be listed.
    EXPECT_THAT(nested.GetContainerNames(), ElementsAre("/mix"));
}

TEST(JSONStorage, GetWithExpansionListsEveryParameterBelow) {
    JSONStorage storage(nullptr, kDefinition);
    // The request spells "Mix" with a capital, which matters for the path names in the answer.
    ObjectParamContainer container = Request("/", "Mix", {""});
    container.AddContainers("/", [] {
        ContainerFormatValue set;
        set.AddContainer("gain", nullptr, 0);
        set.AddContainer("nothing", nullptr, 0);
        return set;
    }());

    storage.GetObjectsParameters(container, true);
    // The requested spelling is kept and the names found below are appended in the model's lower
    // case, hence "/Mix/c". A caller has to look the results up under the path it asked for.
    EXPECT_THAT(container.GetContainerNames(), ElementsAre("/", "/Mix", "/Mix/c"));
    EXPECT_THAT(Answers(Pairs(container, "/Mix", "a")), ElementsAre("1"));
    EXPECT_THAT(Answers(Pairs(container, "/Mix", "b")), ElementsAre("2"));
    EXPECT_THAT(Answers(Pairs(container, "/Mix/c", "x")), ElementsAre("x"));
    const std::vector<FormatValuePair> flags = Pairs(container, "/Mix", "flags");
    ASSERT_EQ(flags.size(), 1u);
    EXPECT_EQ(flags[0].value, "on,off");
    EXPECT_TRUE(flags[0].isFlags);
    // The request named no format for this entry, and the answer carries "default" instead.
    EXPECT_EQ(flags[0].format, "default");
    EXPECT_THAT(Answers(Pairs(container, "/", "gain")), ElementsAre("7"));
    EXPECT_THAT(Answers(Pairs(container, "/", "nothing")), ElementsAre("!Path not found."));

    // The root itself expands into this very path's sets.
    ObjectParamContainer root = Request("/", "", {""});
    storage.GetObjectsParameters(root, true);
    // With an empty name at "/" the expanded object is the root, so its own parameters land under
    // "/" and those of a channel under "/channel 2".
    EXPECT_THAT(Answers(Pairs(root, "/", "gain")), ElementsAre("7"));
    EXPECT_THAT(Answers(Pairs(root, "/", "locked")), ElementsAre("1"));
    EXPECT_THAT(Answers(Pairs(root, "/channel 2", "mute")), ElementsAre("true"));
    // Expansion lists a write-only parameter but answers it with an error and an empty value, so
    // its content does not leak.
    EXPECT_THAT(Answers(Pairs(root, "/", "secret")), ElementsAre("!Path not found."));
}

TEST(JSONStorage, ReplaceModelKeepsHoldersAndObserver) {
    FakeDriver driver;
    auto owned = std::make_shared<JSONStorage>(&driver, kDefinition);
    // Both pointers refer to the same storage. The model must be exchanged inside that object,
    // because holders like these keep their pointer and are not told of the change.
    IStorage* const heldByServiceA = owned.get();
    IStorage* const heldByServiceB = owned.get();
    ValueChangeRecorder recorder;
    heldByServiceA->SetStorageEventHandler(&recorder);

    ASSERT_TRUE(owned->ReplaceModel(R"({"Gain": {".type": "param", ".value": "Recalled"},
                                         /* presets may carry comments */
                                         "Extra": {".type": "param", ".value": "e"}})"));
    // Names match in any case; values keep their letters.
    EXPECT_EQ(Read(*heldByServiceA, "/gain"), "Recalled");
    EXPECT_EQ(Read(*heldByServiceB, "/EXTRA"), "e");
    // The new text replaces the whole model and is not merged into it, so a path that existed
    // before is gone.
    EXPECT_EQ(Read(*heldByServiceB, "/channel 1/gain"), "<refused>");
    EXPECT_TRUE(heldByServiceB->SetValueForPath("/gain", "fmt", "8", true));
    // Exactly one change: the observer set before the replacement is still attached, and the
    // replacement itself did not notify it.
    ASSERT_EQ(recorder.Changes().size(), 1u);
    EXPECT_EQ(recorder.Changes()[0].path, "/gain");
    EXPECT_EQ(recorder.Changes()[0].value, "8");

    // Texts that are not one JSON object change nothing.
    const std::string before = Streamed(*owned);
    // Covers an empty text, JSON that is not an object, an object cut short, and an object
    // followed by something else. The last two kinds start like a valid model, so the check has to
    // read to the end of the text.
    for (const char* text : {"", "[1, 2]", "\"text\"", "5", "null", R"({"a": )", R"({"a": 1} x)",
                             R"({"a": 1}, {"b": 2})"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Tarvinox::JSONStorage::IsModelText(text));
        EXPECT_FALSE(owned->ReplaceModel(text));
        EXPECT_EQ(Streamed(*owned), before);
    }
    // What Stream writes is accepted again as a model, which storing and recalling presets depends
    // on.
    EXPECT_TRUE(Tarvinox::JSONStorage::IsModelText(before));
    EXPECT_TRUE(Tarvinox::JSONStorage::IsModelText("{}"));
    EXPECT_TRUE(heldByServiceA->SetValueForPath("/gain", nullptr, "9", true));
    EXPECT_EQ(recorder.Changes().size(), 2u);
}

TEST(JSONStorage, AReplacedModelKeepsTheLettersOfItsValues) {
    JSONStorage storage(nullptr, kDefinition);
    // Member names and the model's own words such as "OBJ" or "WO" come in mixed case here and
    // must still work, while the values keep their letters. That differs from the constructor,
    // which lower-cases both.
    ASSERT_TRUE(storage.ReplaceModel(R"({"Device": {".TYPE": "OBJ",
        "Name": {".Type": "Param", ".value": "Studio-A"},
        "Password": {".type": "param", ".ACCESS": "WO", ".value": "Hunter2Secret"},
        "Model": {".type": "param", ".access": "C", ".default": "Cam-X", ".value": "unused"},
        "Label": "Front Door"}})"));
    EXPECT_EQ(Read(storage, "/device/name"), "Studio-A");
    EXPECT_EQ(Read(storage, "/DEVICE/NAME"), "Studio-A");
    EXPECT_EQ(Read(storage, "/Device/Label"), "Front Door");
    // The model's own words read as in a descriptor: a write-only value stays unread, a
    // constant reads its default, a folder lists its parameters.
    EXPECT_EQ(Read(storage, "/device/password"), "<refused>");
    // The default is answered and "unused" is not, so ".access" was understood as constant in
    // spite of its capital C.
    EXPECT_EQ(Read(storage, "/device/model"), "Cam-X");
    ObjectParamContainer folder = Request("/", "device", {""});
    storage.GetObjectsParameters(folder, true);
    EXPECT_THAT(Answers(Pairs(folder, "/device", "name")), ElementsAre("Studio-A"));
    // Stored again, the model is the text it came from.
    const std::string streamed = Streamed(storage);
    // The write-only value can't be checked with a read, but it must survive in the stored text,
    // or it would be lost when the model is loaded again.
    EXPECT_NE(streamed.find(R"(".value" : "Hunter2Secret")"), std::string::npos) << streamed;
    JSONStorage again(nullptr, kDefinition);
    ASSERT_TRUE(again.ReplaceModel(streamed));
    // A second pass gives the same text, so repeated saving and loading does not drift.
    EXPECT_EQ(Streamed(again), streamed);
}

TEST(JSONStorage, AModelTooLargeToHoldIsRefusedBeforeItIsBuilt) {
    JSONStorage storage(nullptr, kDefinition);
    const std::string before = Streamed(storage);
    // A few bytes a value: in the JSON library a hundred times more.
    std::string zeros = R"({"a":[0)";
    // Each round adds two characters, so the text stays far below kMaxBytes itself. With a limit
    // of 3200 there would be 100 zeros in 207 characters. The refusal must therefore rest on the
    // space the built model would need and not on the length of the text.
    for (std::size_t i = 1; i < Tarvinox::ModelText::kMaxBytes / 32; ++i) zeros += ",0";
    EXPECT_FALSE(storage.ReplaceModel(zeros + "]}"));
    EXPECT_TRUE(Streamed(storage) == before);
}

// An observer may recall a preset while the write it hears about is still running.
class RecallingObserver : public Tarvinox::IStorageEvents {
public:
    // Keeps a reference, so the storage has to outlive the observer's last call.
    explicit RecallingObserver(JSONStorage& storage) : _storage(storage) {}
    void OnValueChanged(const char* path, const char*, const char* value, bool) override {
        ++_heard;
        // Changes of other paths are counted but start no recall.
        if (std::string(path) != "/gain") return;
        // The new text is complete, with the value copied in, before ReplaceModel runs, so nothing
        // here reads the value after the old model is gone. The value goes in without escaping and
        // must not hold quotes or backslashes.
        EXPECT_TRUE(_storage.ReplaceModel(std::string(R"({"gain": {".type": "param", ".value": ")") +
                                          value + "-recalled\"}}"));
    }
    int _heard = 0;

private:
    JSONStorage& _storage;
};

TEST(JSONStorage, ReplaceModelFromInsideAWrite) {
    JSONStorage storage(nullptr, kDefinition);
    RecallingObserver observer(storage);
    storage.SetStorageEventHandler(&observer);
    EXPECT_TRUE(storage.SetValueForPath("/gain", nullptr, "1", true));
    // The observer's model wins over the write that triggered it: writing 1 leaves "1-recalled".
    // If the running write stored its value again after the notification, this would read 1.
    EXPECT_EQ(Read(storage, "/gain"), "1-recalled");
    EXPECT_TRUE(storage.SetValueForPath("/gain", nullptr, "2", true));
    EXPECT_EQ(Read(storage, "/gain"), "2-recalled");
    // Two writes, two notifications. A replacement that notified by itself would raise the count
    // and could call the observer again without end.
    EXPECT_EQ(observer._heard, 2);
}

TEST(JSONStorage, ObserverCanBeReplacedAndSilenced) {
    JSONStorage storage(nullptr, kDefinition);
    ValueChangeRecorder first;
    ValueChangeRecorder second;
    storage.SetStorageEventHandler(&first);
    storage.SetValueForPath("/gain", nullptr, "1", true);
    storage.SetStorageEventHandler(&second);
    storage.SetValueForPath("/gain", nullptr, "2", true);
    // Null is allowed and switches notification off; the write after it still has to reach the
    // model.
    storage.SetStorageEventHandler(nullptr);
    storage.SetValueForPath("/gain", nullptr, "3", true);
    EXPECT_EQ(first.Changes().size(), 1u);
    EXPECT_EQ(second.Changes().size(), 1u);
    EXPECT_EQ(Read(storage, "/gain"), "3");
}

TEST(JSONStorage, UnparsableDefinitionIsAcceptedAsIs) {
    // The third text lacks its last brace and the fourth is an array. Construction has to succeed
    // for all of them, unlike ReplaceModel, which refuses such texts.
    for (const char* text : {"", "not json", R"({"gain": {".type": "param", ".value": "1"})", "[]"}) {
        SCOPED_TRACE(text);
        JSONStorage storage(nullptr, text);
        // The result of this read is left open on purpose, since the texts differ in what can be
        // made of them. The point is that the call returns at all.
        std::string value;
        (void)storage.GetValueForPath("/gain", nullptr, value, nullptr);
        EXPECT_EQ(storage.VerifyPath("/missing", 0), IStorage::kPathNotFound);
        // A poor start does not spoil the object: a valid model can still be put in later.
        EXPECT_TRUE(storage.ReplaceModel(kDefinition));
        EXPECT_EQ(Read(storage, "/gain"), "7");
    }
}

TEST(JSONStorage, SyncDataKeepsBytesUpToTheFirstZero) {
    JSONStorage storage(nullptr, kDefinition);
    std::vector<unsigned char> out;
    // Starting at 99 shows that the call really sets both numbers to 0 when there is no data.
    unsigned int size = 99;
    unsigned int total = 99;
    EXPECT_TRUE(storage.GetSyncData("/", out, size, total));
    EXPECT_THAT(out, IsEmpty());
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(total, 0u);

    const std::vector<unsigned char> data = {'a', 'b', 0, 'c', 'd'};
    // The given size must equal the size of the vector. Four for five bytes is refused, and so is
    // three for two bytes further down.
    EXPECT_FALSE(storage.PutSyncData("/", data, 4));
    EXPECT_TRUE(storage.PutSyncData("/", data, 5));
    EXPECT_TRUE(storage.GetSyncData("/", out, size, total));
    // The put took all five bytes, but the third is a zero, so just the two before it come back.
    EXPECT_THAT(out, ElementsAre('a', 'b'));
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(total, 2u);

    // The data appends to what `out` holds; a refused put keeps the old data.
    EXPECT_FALSE(storage.PutSyncData("/", {'x', 'y'}, 3));
    out = {'z'};
    EXPECT_TRUE(storage.GetSyncData(nullptr, out, size, total));
    EXPECT_THAT(out, ElementsAre('z', 'a', 'b'));
    // The size counts all that the vector holds afterwards, the old 'z' included, and not just the
    // two bytes added.
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(total, 3u);

    // Sync data is not the model.
    EXPECT_TRUE(storage.PutSyncData("/", {'{', '}'}, 2));
    // The bytes "{}" would be a valid empty model, so this shows they were not taken as one.
    EXPECT_EQ(Read(storage, "/gain"), "7");
    // An empty put is valid and clears the stored data.
    EXPECT_TRUE(storage.PutSyncData("/", {}, 0));
    out.clear();
    EXPECT_TRUE(storage.GetSyncData("/", out, size, total));
    EXPECT_THAT(out, IsEmpty());
}

TEST(JSONStorage, LogHistoryRows) {
    // One start value and the rows it must produce. Zero gives none. A negative start asks for
    // that many rows from 1000 on, so -2 gives 1000 and 1001, with at most 1000 rows. A positive
    // start gives three rows from itself on, so 7 gives 7, 8 and 9. The extremes guard the
    // arithmetic: the smallest int64_t has no positive counterpart, and a start within two of the
    // largest gives no rows.
    struct Case {
        int64_t start;
        uint64_t firstSeqno;
        size_t rows;
        uint64_t eventid;
        const char* firstText;
    } cases[] = {
        {0, 0, 0, 0, nullptr},
        {-2, 1000, 2, 2, "tail"},
        {-1, 1000, 1, 2, "tail"},
        {-1000, 1000, 1000, 2, "tail"},
        {-1001, 1000, 1000, 2, "tail"},
        {std::numeric_limits<int64_t>::min(), 1000, 1000, 2, "tail"},
        {7, 7, 3, 3, "start with"},
        {1, 1, 3, 3, "start with"},
        {std::numeric_limits<int64_t>::max() - 3, std::numeric_limits<int64_t>::max() - 3, 3, 3,
         "start with"},
        {std::numeric_limits<int64_t>::max() - 2, 0, 0, 0, nullptr},
        {std::numeric_limits<int64_t>::max(), 0, 0, 0, nullptr},
    };
    // Just the address is used, as a handle that can be compared in the rows.
    int connection = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        FakeSubscriptionService service;
        FakeDriver driver;
        driver.SetSubscriptionService(&service);
        JSONStorage storage(&driver, kDefinition);
        storage.SendLogHistory(&connection, c.start, 5);
        // Stops the test on a wrong count, because the loop indexes the rows.
        ASSERT_EQ(service.Rows().size(), c.rows);
        for (size_t row = 0; row < c.rows; ++row) {
            const FakeSubscriptionService::Row& sent = service.Rows()[row];
            EXPECT_EQ(sent.connection, &connection);
            EXPECT_EQ(sent.seqno, c.firstSeqno + row);
            EXPECT_EQ(sent.eventid, c.eventid);
            // All rows of one request must carry the same time, so the clock must not be read anew
            // for each row in a way that shows.
            EXPECT_EQ(sent.time, service.Rows()[0].time);
            EXPECT_EQ(sent.params[0], c.firstText);
            EXPECT_EQ(sent.params[1], c.eventid == 2 ? "command" : "seqno=mark");
            EXPECT_EQ(sent.params.size(), 2u);
        }
    }
}

/// Sends each log row through a command queue, as the real service does, to a fake
/// transport: a row waits there while the one before awaits its answer.
class QueuedSubscriptionService : public FakeSubscriptionService {
public:
    void SendLogRow(Tarvinox::ConnectionHandle connection, uint64_t seqno, uint64_t eventid, long time,
                    const std::vector<std::string>& params) override {
        // Recorded before it is queued, so Rows() counts what the storage handed over, even while
        // the queue still holds the row back.
        FakeSubscriptionService::SendLogRow(connection, seqno, eventid, time, params);
        const std::string line = "log {\"seqno\":\"" + std::to_string(seqno) + "\"}\n";
        queue.SendReadyCommand(connection, std::vector<uint8_t>(line.begin(), line.end()), nullptr);
    }
    // Has to stay above the queue: members are built in this order and destroyed in reverse, so
    // the transport exists as long as the queue that points to it.
    dispatchertest::FakeTransport transport;
    Tarvinox::CommandQueue queue{&transport};
};

TEST(JSONStorage, LogHistoryRowsAreHandedOverAsTheQueueTakesThem) {
    QueuedSubscriptionService service;
    FakeDriver driver;
    driver.SetSubscriptionService(&service);
    JSONStorage storage(&driver, kDefinition);
    void* const connection = reinterpret_cast<void*>(0x1000);
    // The largest request, 1000 rows. Handing them all over at once would fill the queue, which is
    // what the next check rules out.
    storage.SendLogHistory(connection, -1000, 0);
    // One row goes, the next waits behind it: the other rows are not made yet.
    EXPECT_EQ(service.Rows().size(), 2u);
    EXPECT_EQ(service.transport.SentTo(connection), "log {\"seqno\":\"1000\"}\n");
    // Each answer lets one more go, until all of them went, in order.
    for (std::size_t answered = 1; answered < 1000; ++answered) service.queue.ReplyArrived(connection);
    // One row went at the start and 999 answers released one each, which makes 1000. The last
    // row's own answer is still open.
    EXPECT_EQ(service.Rows().size(), 1000u);
    const std::string sent = service.transport.SentTo(connection);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), '\n'), 1000);
    // The last number is 1000 + 999. Together with the count of line ends it shows that the
    // sequence ran to its end.
    EXPECT_NE(sent.find("log {\"seqno\":\"1999\"}\n"), std::string::npos);
    service.transport.Close(connection);
}

TEST(JSONStorage, LogHistoryNeedsASubscriptionService) {
    FakeDriver driver;
    JSONStorage storage(&driver, kDefinition);
    storage.SendLogHistory(nullptr, -5, 0);
    // The driver answers null here, and the storage has to accept that after asking once.
    EXPECT_EQ(driver.SubscriptionRequests(), 1);
    JSONStorage withoutDriver(nullptr, kDefinition);
    withoutDriver.SendLogHistory(nullptr, 7, 0);
    // A stored row does not come back: the request from 0 below still yields nothing, although a
    // service is now there.
    storage.StoreLogRow(1, 2, 3, {"kept", "nowhere"});
    FakeSubscriptionService service;
    driver.SetSubscriptionService(&service);
    storage.SendLogHistory(nullptr, 0, 0);
    EXPECT_THAT(service.Rows(), IsEmpty());
}

TEST(JSONStorage, DescriptorsForPaths) {
    JSONStorage storage(nullptr, kDefinition);
    ConsoleLogCapture output(TarvinoxLog::kSilent);

    // The caller owns the returned object, so each result that is not null goes into a unique_ptr.
    std::unique_ptr<Tarvinox::Descriptor::Object> device(storage.GetDescriptorForPath("/DEVICE", 0));
    ASSERT_NE(device, nullptr);
    // Name and units are lower-cased with the rest of the definition, so "dB" becomes "db" in the
    // descriptor as well.
    EXPECT_EQ(device->_name, "mixer");
    ASSERT_EQ(device->_parameters.count("level"), 1u);
    EXPECT_EQ(device->_parameters.at("level")->_dataType, Tarvinox::Descriptor::DECIMAL);
    EXPECT_EQ(device->_parameters.at("level")->_units, "db");

    std::unique_ptr<Tarvinox::Descriptor::Object> root(storage.GetDescriptorForPath("/", 0));
    EXPECT_NE(root, nullptr);

    // An absent path and a null path both give null, and the test goes on to paths that exist but
    // can't be made into a descriptor.
    EXPECT_EQ(storage.GetDescriptorForPath("/nothing", 0), nullptr);
    EXPECT_EQ(storage.GetDescriptorForPath(nullptr, 0), nullptr);
    // A string node, and an unknown data type name.
    EXPECT_EQ(storage.GetDescriptorForPath("/device/name", 0), nullptr);
    EXPECT_EQ(storage.GetDescriptorForPath("/Broken", 0), nullptr);
    const std::string text = output.Text();
    // The failing path is reported on the console in lower case or as given, just as the caller
    // wrote it, so the two failures can be told apart in one captured text.
    EXPECT_NE(text.find("Error getting children for path: /device/name\n-> -> "), std::string::npos);
    EXPECT_NE(text.find("Error getting children for path: /Broken\n-> -> "), std::string::npos);
}

TEST(JSONStorage, AttributesOfAPath) {
    JSONStorage storage(nullptr, kDefinition);
    std::list<MessageParameter> out;
    EXPECT_TRUE(storage.GetAttrForPath("/Channel 1", out));
    // Only the plain text member counts as an attribute. ".type" and the two parameter objects of
    // the channel are left out.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.front().ParameterName(), "name");
    EXPECT_STREQ(out.front().ParameterValue(0), "input one");

    // These cover an object with nothing but child objects, an absent path, a parameter with just
    // dot members, and a text node. Each must return false and leave the list empty.
    for (const char* path : {"/mix", "/nothing", "/gain", "/channel 1/name"}) {
        SCOPED_TRACE(path);
        std::list<MessageParameter> none;
        EXPECT_FALSE(storage.GetAttrForPath(path, none));
        EXPECT_THAT(none, IsEmpty());
    }
}

TEST(JSONStorage, AddPathCopiesThePrototype) {
    JSONStorage storage(nullptr, kDefinition);
    std::string path = "/List";
    // The number becomes the name of the new entry, a copy of ".prototype" below the path, so this
    // creates "/list/3".
    EXPECT_TRUE(storage.AddPath(path, 3));
    // The path is passed as a string that the call could change, so the test makes sure it does
    // not get the number appended.
    EXPECT_EQ(path, "/List");
    EXPECT_EQ(Read(storage, "/list/3"), "new");
    EXPECT_TRUE(storage.SetValueForPath("/list/3", nullptr, "changed", true));
    EXPECT_TRUE(storage.AddPath(path, 3));
    // Adding an existing number again overwrites it with a fresh copy, so the value written in
    // between is lost.
    EXPECT_EQ(Read(storage, "/list/3"), "new");

    // Neither an absent node nor a text node has a prototype to copy. The number -1 is not refused
    // as such; it just appears in the logged path.
    for (const char* bad : {"/nothing", "/channel 1/name"}) {
        SCOPED_TRACE(bad);
        std::string badPath = bad;
        ConsoleLogCapture log(TarvinoxLog::kError);
        EXPECT_FALSE(storage.AddPath(badPath, -1));
        EXPECT_THAT(LogLines(log.Text()),
                    ElementsAre("TQ7501E Unable to Add path  (path: " + badPath + "/-1)"));
    }
    // The failed adds left no trace for later lookups.
    EXPECT_EQ(Read(storage, "/nothing"), "<refused>");
    EXPECT_EQ(Read(storage, "/nothing/-1"), "<refused>");
}

TEST(JSONStorage, StreamAndBlockSize) {
    JSONStorage storage(nullptr, R"({"A": {"B": "c"}})");
    // Fixes the exact layout, with four spaces per level and no line end after the last brace. The
    // names are lower-cased by the constructor.
    EXPECT_EQ(Streamed(storage), "{\n    \"a\" : \n    {\n        \"b\" : \"c\"\n    }\n}");
    EXPECT_EQ(storage.GetBlockSize(0), 0u);
    // The requested size comes back unchanged. 70000 does not fit in 16 bits, so a narrower type
    // on the way would show.
    EXPECT_EQ(storage.GetBlockSize(70000), 70000u);
}

// A storage that brings its own model, as a device program does.
class OwnModelStorage : public JSONStorage {
public:
    // Sets the model directly and so goes round the checks that ReplaceModel makes on a text.
    void Load(const std::string& text) { _model = std::make_shared<JsonModelCaseInsensitive>(text); }
};

TEST(JSONStorage, DerivedStorageWithoutModelRefusesEverything) {
    // Built without driver, definition or model, so each operation below has to cope with an empty
    // model pointer.
    OwnModelStorage storage;
    ValueChangeRecorder recorder;
    storage.SetStorageEventHandler(&recorder);
    EXPECT_EQ(Read(storage, "/gain"), "<refused>");
    EXPECT_EQ(storage.VerifyPath("/gain", 0), IStorage::kPathNotFound);
    EXPECT_EQ(Streamed(storage), "");
    std::string path = "/list";
    {
        ConsoleLogCapture log(TarvinoxLog::kError);
        EXPECT_FALSE(storage.SetValueForPath("/gain", nullptr, "1", false));
        EXPECT_FALSE(storage.AddPath(path, 0));
        // Even without a model the storage reports its own failures, but there is no preceding
        // line with a reason as in the access tests.
        EXPECT_THAT(LogLines(log.Text()), ElementsAre("TQ7501E Unable to set (path: /gain; value:1)",
                                                      "TQ7501E Unable to Add path  (path: /list/0)"));
    }
    std::list<MessageParameter> attributes;
    EXPECT_FALSE(storage.GetAttrForPath("/", attributes));
    EXPECT_EQ(storage.GetDescriptorForPath("/", 0), nullptr);
    ObjectParamContainer container = Request("/", "gain", {""});
    storage.GetObjectsParameters(container, true);
    EXPECT_THAT(Answers(Pairs(container, "/", "gain")), ElementsAre("!Path not found."));
    // Has neither a driver to ask for the service nor a model, and must simply return.
    storage.SendLogHistory(nullptr, -3, 0);

    storage.Load(kDefinition);
    EXPECT_EQ(Read(storage, "/gain"), "7");
    // Registered again once the model is there, so the count below does not rest on the
    // registration made before it.
    storage.SetStorageEventHandler(&recorder);
    EXPECT_TRUE(storage.SetValueForPath("/gain", nullptr, "1", true));
    EXPECT_EQ(recorder.Changes().size(), 1u);
}

// A derived storage that overrides a slot changes the composite operations too.
class PrefixingStorage : public JSONStorage {
public:
    PrefixingStorage() : JSONStorage(nullptr, kDefinition) {}
    bool GetValueForPath(const char* path, const char* format, std::string& value, void* context) override {
        // A refused read is passed on as it is, so the prefix appears on successful answers and
        // the caller's value stays untouched on failure.
        if (!JSONStorage::GetValueForPath(path, format, value, context)) return false;
        value = "seen:" + value;
        return true;
    }
};

TEST(JSONStorage, CompositeOperationsGoThroughTheSlots) {
    PrefixingStorage storage;
    ObjectParamContainer container = Request("/", "gain", {""});
    storage.GetObjectsParameters(container, false);
    // The prefix shows that the container request calls the overridden read and does not go to the
    // model directly. A shortcut there would bypass what a device program adds in its own class.
    EXPECT_THAT(Answers(Pairs(container, "/", "gain")), ElementsAre("seen:7"));
    EXPECT_EQ(storage.VerifyPath("/gain", 0), IStorage::kPathFound);
}

}  // namespace
