// The command interface model: the program's interfaces by key and the aliases of each
// connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandInterfaceFakes.h"
#include "CommandInterfaceModel.h"

namespace {

using commandinterfacetest::NameVersionKeys;
using commandinterfacetest::OneKey;
using commandinterfacetest::RecordingInterface;
using Tarvinox::BatchListAliasItem;
using Tarvinox::CommandInterfaceModel;

// These addresses point at nothing. They serve to tell two connections apart, so the tests rely on
// the model never reading through them.
void* const kA = reinterpret_cast<void*>(0x1000);
void* const kB = reinterpret_cast<void*>(0x2000);

/// The connection's listing as "alias(default args)->name/version" texts.
std::vector<std::string> Listing(const CommandInterfaceModel& model, void* source) {
    std::vector<BatchListAliasItem> items;
    // The model fills the list in its own order. It is not sorted here, so that the tests can
    // check that order.
    model.GetAliasesForConnection(source, items);
    std::vector<std::string> texts;
    for (const BatchListAliasItem& item : items) {
        texts.push_back(item.Alias + "(" + item.DefaultArgs + ")->" + item.InterfaceName + "/" + item.InterfaceVersion);
    }
    return texts;
}

class CommandInterfaceModelTest : public testing::Test {
protected:
    // The model is given plain pointers. The two interfaces stay owned by the fixture.
    void SetUp() override {
        ASSERT_TRUE(model.AddInterface(&mixer));
        ASSERT_TRUE(model.AddInterface(&player));
    }

    // Declared before the model, which is built from its address.
    NameVersionKeys keys;
    CommandInterfaceModel model{&keys};
    RecordingInterface mixer{"Mixer", "1"};
    RecordingInterface player{"Player", "2"};
};

TEST_F(CommandInterfaceModelTest, AliasesAreFoundInAnyCaseOnTheirConnectionOnly) {
    // "mixer" finds the interface named "Mixer" because the key provider lowers the name: both
    // give the key "mixer/1".
    ASSERT_TRUE(model.AddAlias(kA, "Mute1", "ch1", "mixer", "1"));
    for (const char* name : {"Mute1", "mute1", "MUTE1"}) {
        const Tarvinox::InterfaceAlias alias = model.LookupInterface(kA, name);
        EXPECT_EQ(alias.Interface, &mixer) << name;
        // A lookup returns the spelling used when the alias was defined, not the one asked for.
        EXPECT_EQ(alias.Alias, "Mute1") << name;
        EXPECT_EQ(alias.DefaultArgs, "ch1") << name;
    }
    const Tarvinox::InterfaceAlias other = model.LookupInterface(kB, "Mute1");
    // A miss is not an error. It returns an alias without an interface, so callers have to check
    // Interface before calling it.
    EXPECT_EQ(other.Interface, nullptr);
    EXPECT_EQ(other.Alias, "");
    EXPECT_TRUE(Listing(model, kB).empty());
}

TEST_F(CommandInterfaceModelTest, DefiningANameAgainReplacesTheAlias) {
    ASSERT_TRUE(model.AddAlias(kA, "Mute1", "ch1", "Mixer", "1"));
    // The new definition replaces the spelling, the interface and the default arguments together.
    // Null default arguments count as empty, hence "MUTE1()" in the listing.
    ASSERT_TRUE(model.AddAlias(kA, "MUTE1", nullptr, "Player", "2"));
    EXPECT_EQ(Listing(model, kA), (std::vector<std::string>{"MUTE1()->Player/2"}));
    // An unknown interface changes nothing.
    EXPECT_FALSE(model.AddAlias(kA, "mute1", "x", "Player", "3"));
    // The interface is looked up before the old alias is touched. Neither "player/3" nor
    // "nobody/1" is a known key, so the earlier definition has to survive both attempts.
    EXPECT_FALSE(model.AddAlias(kA, "mute1", "x", "Nobody", "1"));
    EXPECT_EQ(Listing(model, kA), (std::vector<std::string>{"MUTE1()->Player/2"}));
}

TEST_F(CommandInterfaceModelTest, ConnectionsHoldTheirOwnAliases) {
    ASSERT_TRUE(model.AddAlias(kA, "b", "", "Mixer", "1"));
    ASSERT_TRUE(model.AddAlias(kA, "A", "", "Mixer", "1"));
    ASSERT_TRUE(model.AddAlias(kB, "b", "", "Player", "2"));
    // The aliases were added as "b" and then "A", and the listing puts them in order of name.
    EXPECT_EQ(Listing(model, kA), (std::vector<std::string>{"A()->Mixer/1", "b()->Mixer/1"}));
    EXPECT_EQ(model.AliasCount(kA), 2u);

    Tarvinox::ICommandInterface* removed = nullptr;
    // The third argument reports the interface that the removed alias stood for.
    model.RemoveAlias(kA, "B", removed);
    EXPECT_EQ(removed, &mixer);
    EXPECT_EQ(model.LookupInterface(kB, "b").Interface, &player);
    model.RemoveAlias(kA, "never", removed);
    // Removing an unknown name sets the result to null. Without that, the &mixer of the earlier
    // call would remain and look like a removal.
    EXPECT_EQ(removed, nullptr);

    // Called with the connection alone, RemoveAlias drops all aliases of that connection and
    // leaves those of others.
    model.RemoveAlias(kA);
    EXPECT_TRUE(Listing(model, kA).empty());
    EXPECT_EQ(model.AliasCount(kA), 0u);
    EXPECT_EQ(Listing(model, kB), (std::vector<std::string>{"b()->Player/2"}));
}

TEST_F(CommandInterfaceModelTest, RemovingAnInterfaceRemovesItsAliasesEverywhere) {
    ASSERT_TRUE(model.AddAlias(kA, "m", "", "Mixer", "1"));
    ASSERT_TRUE(model.AddAlias(kA, "p", "", "Player", "2"));
    ASSERT_TRUE(model.AddAlias(kB, "m", "", "Mixer", "1"));
    // The aliases hold pointers to the interface, so they must go from both connections along with
    // it. B had no other alias and is left with none.
    model.RemoveInterface(&mixer);
    EXPECT_EQ(model.LookupInterface("Mixer", "1"), nullptr);
    EXPECT_EQ(Listing(model, kA), (std::vector<std::string>{"p()->Player/2"}));
    EXPECT_EQ(model.AliasCount(kB), 0u);
    EXPECT_EQ(model.GetInterfaceList(), (std::vector<Tarvinox::ICommandInterface*>{&player}));
}

TEST_F(CommandInterfaceModelTest, ReplacingAnInterfaceDropsTheAliasesOfTheReplacedObject) {
    ASSERT_TRUE(model.AddAlias(kA, "m", "", "Mixer", "1"));
    // "MIXER" with version "1" gives the key "mixer/1", the one the fixture's mixer holds, so
    // adding it replaces that object.
    RecordingInterface newer{"MIXER", "1"};
    ASSERT_TRUE(model.AddInterface(&newer));
    EXPECT_EQ(model.LookupInterface("mixer", "1"), &newer);
    // The replaced object may be gone: no alias may still call it.
    EXPECT_EQ(model.LookupInterface(kA, "m").Interface, nullptr);
    // The alias is not carried over to the new object. The connection has to define it again
    // before it can call the replacement.
    ASSERT_TRUE(model.AddAlias(kA, "m", "", "Mixer", "1"));
    EXPECT_EQ(model.LookupInterface(kA, "m").Interface, &newer);
}

TEST(CommandInterfaceModel, AnotherNameUnderATakenKeyIsRefused) {
    OneKey keys;
    CommandInterfaceModel model(&keys);
    RecordingInterface first{"TestIf", "1"};
    RecordingInterface second{"Other", "9"};
    ASSERT_TRUE(model.AddInterface(&first));
    ASSERT_TRUE(model.AddAlias(kA, "t", "", "TestIf", "1"));
    // With OneKey both interfaces have the same key, but their names differ. The model therefore
    // refuses the second one, where an equal name would replace the first.
    EXPECT_FALSE(model.AddInterface(&second));
    // The second interface was never added, yet its key leads to the first one. Removing by key
    // alone would take away the wrong interface and its alias.
    model.RemoveInterface(&second);
    EXPECT_EQ(model.GetInterfaceList(), (std::vector<Tarvinox::ICommandInterface*>{&first}));
    EXPECT_EQ(model.LookupInterface(kA, "t").Interface, &first);
    // One key for every pair: any name and version find the one interface.
    EXPECT_EQ(model.LookupInterface("whatever", "7"), &first);
    EXPECT_TRUE(model.AddAlias(kB, "x", nullptr, "nope", "0"));
    EXPECT_EQ(model.LookupInterface(kB, "x").Interface, &first);
}

TEST_F(CommandInterfaceModelTest, InterfacesAreListedInKeyOrder) {
    RecordingInterface early{"Amp", "3"};
    ASSERT_TRUE(model.AddInterface(&early));
    // The keys are "amp/3", "mixer/1" and "player/2", so the interface added last is listed first.
    EXPECT_EQ(model.GetInterfaceList(), (std::vector<Tarvinox::ICommandInterface*>{&early, &mixer, &player}));
    EXPECT_TRUE(CommandInterfaceModel::IsInterfaceFirst(&early, &mixer));
    EXPECT_FALSE(CommandInterfaceModel::IsInterfaceFirst(&player, &mixer));
    // In plain byte order "B" would come before "a". The expected true shows that aliases are
    // ordered without regard to case.
    EXPECT_TRUE(Tarvinox::IsAliasFirst(BatchListAliasItem{"a", "", "", ""}, BatchListAliasItem{"B", "", "", ""}));
}

}  // namespace
