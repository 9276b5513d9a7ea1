/*
 * Checks three nested layers of parameter storage from the inside out: a format/value pair, the
 * pairs grouped under a name, and the sets of names grouped under a path. Names and paths are
 * listed in sorted order, whatever the order they were added in, while the pairs under a name and
 * the sets under a path keep their order of insertion. Lookups hand out pointers into the live
 * storage, so a write through one shows up in the next lookup. The text of each layer is built
 * around the text of the layer inside it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ContainerFormatValue.h"
#include "FormatValuePair.h"
#include "ObjectParamContainer.h"

namespace {

using Tarvinox::ContainerFormatValue;
using Tarvinox::FormatValuePair;
using Tarvinox::ObjectParamContainer;

// The error is not a constructor argument: it starts empty, is set afterwards and does not appear
// in the text. An empty value prints as a pair of quotes, so it stays visible.
TEST(FormatValuePair, HoldsWhatItWasGiven) {
    const FormatValuePair pair("dB", "-3", true);
    EXPECT_EQ(pair.format, "dB");
    EXPECT_EQ(pair.value, "-3");
    EXPECT_TRUE(pair.isFlags);
    EXPECT_EQ(pair.error, "");
    EXPECT_EQ(pair.ToString(), "dB: -3");
    FormatValuePair empty("Default", "", false);
    empty.error = "Path not found.";
    EXPECT_EQ(empty.ToString(), "Default: \"\"");
}

TEST(ContainerFormatValue, AddsPairsPerNameInOrder) {
    ContainerFormatValue set;
    EXPECT_EQ(set.GetContainer("gain"), nullptr);
    EXPECT_TRUE(set.GetContainerNames().empty());

    // The three-argument form takes name, format and flags and leaves the value empty; the
    // four-argument form puts the value before the format. A null format is stored as "default",
    // while a given "Default" keeps its capital.
    set.AddContainer("mute", nullptr, 0u);
    set.AddContainer("gain", "-10", "Default", false);
    set.AddContainer("gain", "dB", 1u);
    set.AddContainer("flags", "a,b", nullptr, true);
    EXPECT_EQ(set.GetContainerNames(), (std::vector<std::string>{"flags", "gain", "mute"}));

    std::vector<FormatValuePair>* gain = set.GetContainer("gain");
    // Stops the test here on a null pointer, since the lines below dereference it.
    ASSERT_NE(gain, nullptr);
    ASSERT_EQ(gain->size(), 2u);
    EXPECT_EQ((*gain)[0].format, "Default");
    EXPECT_EQ((*gain)[0].value, "-10");
    EXPECT_FALSE((*gain)[0].isFlags);
    EXPECT_EQ((*gain)[1].format, "dB");
    EXPECT_EQ((*gain)[1].value, "");
    EXPECT_TRUE((*gain)[1].isFlags);

    const std::vector<FormatValuePair>* mute = set.GetContainer("mute");
    ASSERT_NE(mute, nullptr);
    EXPECT_EQ(mute->at(0).format, "default");
    EXPECT_FALSE(mute->at(0).isFlags);
    EXPECT_EQ(set.GetContainer("flags")->at(0).format, "default");
    EXPECT_TRUE(set.GetContainer("flags")->at(0).isFlags);

    // The storage fills the pairs in place.
    (*gain)[1].value = "-3";
    (*gain)[1].error = "late";
    EXPECT_EQ(set.GetContainer("gain")->at(1).value, "-3");
    EXPECT_EQ(set.GetContainer("gain")->at(1).error, "late");

    // Looking up an absent name does not add it; names are exact.
    EXPECT_EQ(set.GetContainer("Gain"), nullptr);
    EXPECT_EQ(set.GetContainerNames().size(), 3u);

    set.RemoveContainer("absent");
    EXPECT_EQ(set.GetContainerNames().size(), 3u);
    // Drops both "gain" pairs at once, so the pointer `gain` taken above must not be used after
    // this.
    set.RemoveContainer("gain");
    EXPECT_EQ(set.GetContainer("gain"), nullptr);
    EXPECT_EQ(set.GetContainerNames(), (std::vector<std::string>{"flags", "mute"}));
}

TEST(ObjectParamContainer, KeepsEverySetAddedUnderAPath) {
    ObjectParamContainer container;
    EXPECT_EQ(container.GetContainers("/a"), nullptr);
    // The newline that closes the listing is written even when there are no paths.
    EXPECT_EQ(container.ToString(), "\n");

    ContainerFormatValue first;
    first.AddContainer("gain", "1", nullptr, false);
    ContainerFormatValue second;
    second.AddContainer("mute", nullptr, 0u);
    container.AddContainers("/b", first);
    container.AddContainers("/a", second);
    container.AddContainers("/a", first);
    // The container keeps copies.
    first.AddContainer("late", nullptr, 0u);

    EXPECT_EQ(container.GetContainerNames(), (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(container.GetContainers("/c"), nullptr);
    EXPECT_EQ(container.GetContainerNames().size(), 2u);
    std::vector<ContainerFormatValue>* sets = container.GetContainers("/a");
    ASSERT_NE(sets, nullptr);
    ASSERT_EQ(sets->size(), 2u);
    // "/a" received `second` before `first`, so "mute" comes first.
    EXPECT_EQ((*sets)[0].GetContainerNames(), (std::vector<std::string>{"mute"}));
    EXPECT_EQ((*sets)[1].GetContainerNames(), (std::vector<std::string>{"gain"}));
    (*sets)[1].GetContainer("gain")->at(0).error = "Path not found.";
    EXPECT_EQ(container.GetContainers("/a")->at(1).GetContainer("gain")->at(0).error, "Path not found.");

    const ObjectParamContainer copy = container;
    EXPECT_EQ(copy.ToString(), container.ToString());
}

TEST(ObjectParamContainer, PrintsTheExample) {
    ContainerFormatValue set;
    set.AddContainer("gain", "-10", "Default", false);
    set.AddContainer("gain", "", "dB", false);
    ObjectParamContainer container;
    container.AddContainers("/channel/1", set);
    // Each pair is followed by a space, hence the one before the bracket. The last newline closes
    // the whole listing.
    EXPECT_EQ(container.ToString(), "Obj/Param Path: /channel/1\n\tContainer Path: gain Values: [Default: -10 dB: \"\" ]\n\n");

    // "/channel/1" already holds its own copy, so "mute" shows only under "/channel/2".
    set.AddContainer("mute", nullptr, 0u);
    container.AddContainers("/channel/2", set);
    EXPECT_EQ(set.ToString(),
              "\tContainer Path: gain Values: [Default: -10 dB: \"\" ]\n"
              "\tContainer Path: mute Values: [default: \"\" ]\n");
    EXPECT_EQ(container.ToString(),
              "Obj/Param Path: /channel/1\n"
              "\tContainer Path: gain Values: [Default: -10 dB: \"\" ]\n"
              "Obj/Param Path: /channel/2\n"
              "\tContainer Path: gain Values: [Default: -10 dB: \"\" ]\n"
              "\tContainer Path: mute Values: [default: \"\" ]\n"
              "\n");
    // An empty set adds no text at all, not even a newline.
    EXPECT_EQ(ContainerFormatValue().ToString(), "");
}

}  // namespace
