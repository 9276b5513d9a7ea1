/*
 * Checks the element classes of a descriptor tree without any JSON: the type they record, their
 * starting values, the order of tags and map entries, ownership, and what dynamic_cast sees.
 * Parents hold children through unique_ptr in maps and vectors, so destroying the root destroys
 * the tree. The ownership test proves this by wrapping elements in a class whose destructor raises
 * a global counter.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DescriptorArrayElement.h"
#include "DescriptorDriver.h"
#include "DescriptorObject.h"

namespace {

using namespace Tarvinox::Descriptor;
using testing::ElementsAre;

// The rows stand in the order of the enum, and the loop relies on that: BASE must be 0, ARGUMENT
// 1, and so on up to DRIVER at 14. A new type needs its row at the matching place.
TEST(DescriptorElement, EachClassRecordsItsType) {
    struct Case {
        const char* what;
        // Returns the element as a Base, so the checks see it through the base class just as a
        // tree walker would.
        std::function<std::unique_ptr<Base>()> make;
        Type type;
    } cases[] = {
        {"Base", [] { return std::make_unique<Base>(); }, BASE},
        {"Argument", [] { return std::make_unique<Argument>(); }, ARGUMENT},
        {"Entity", [] { return std::make_unique<Entity>(); }, ENTITY},
        {"Value", [] { return std::make_unique<Value>(); }, VALUE},
        {"Metadata", [] { return std::make_unique<Metadata>(); }, METADATA},
        {"Parameter", [] { return std::make_unique<Parameter>(); }, PARAMETER},
        {"Command", [] { return std::make_unique<Command>(); }, COMMAND},
        {"CommandArgument", [] { return std::make_unique<CommandArgument>(); }, COMMAND_ARGUMENT},
        {"Event", [] { return std::make_unique<Event>(); }, EVENT},
        {"EventArgument", [] { return std::make_unique<EventArgument>(); }, EVENT_ARGUMENT},
        {"Array", [] { return std::make_unique<Array>(); }, ARRAY},
        {"ArrayElement", [] { return std::make_unique<ArrayElement>(); }, ARRAY_ELEMENT},
        {"Configuration", [] { return std::make_unique<Configuration>(); }, CONFIGURATION},
        {"Object", [] { return std::make_unique<Object>(); }, OBJECT},
        {"Driver", [] { return std::make_unique<Driver>(); }, DRIVER},
    };
    int expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<Base> element = c.make();
        EXPECT_EQ(element->getType(), c.type);
        // Fixes the numeric value as well as the name, so inserting or reordering enum values
        // fails here.
        EXPECT_EQ(static_cast<int>(c.type), expected++);
        EXPECT_EQ(element->_key, "");
        EXPECT_EQ(element->_name, "");
        EXPECT_TRUE(element->_tags.empty());
    }
}

// These are the values of elements built directly; the JSON reader sets others. A new Parameter
// has flags 32 (RO) and limits 0, whereas one read without those members gets flags 0 and the full
// 32-bit range. Likewise _ordinal starts at 0 here but reads as -1 when absent.
TEST(DescriptorElement, InitialValues) {
    EXPECT_EQ(Parameter()._flags, 32u);
    const CommandArgument argument;
    EXPECT_EQ(argument._ordinal, 0);
    EXPECT_FALSE(argument._optional);
    const Configuration configuration;
    // The casts give the list a single pointer type, so one loop can check the Value part of both
    // classes.
    for (const Value* value : {static_cast<const Value*>(&argument),
                               static_cast<const Value*>(&configuration)}) {
        EXPECT_EQ(value->_dataType, STRING);
        EXPECT_EQ(value->_min, 0.0);
        EXPECT_EQ(value->_max, 0.0);
        EXPECT_EQ(value->_defaultValue.getDataType(), STRING);
        EXPECT_TRUE(value->_enums.empty());
    }
    const Metadata metadata;
    EXPECT_EQ(metadata._dataType, STRING);
    EXPECT_EQ(metadata._value.toString(), "");
    EXPECT_EQ(ArrayElement()._index, 0);
    const Object object;
    EXPECT_TRUE(object._commands.empty() && object._parameters.empty() && object._arrays.empty() &&
                object._events.empty() && object._configuration.empty() && object._objects.empty());
    EXPECT_EQ(Array()._prototype, nullptr);
}

// Upper-case letters come before lower-case ones because bytes are compared ('M' is 77, 'm' is
// 109). The repeated "output" is stored once.
TEST(DescriptorElement, TagsAndMapsKeepByteOrder) {
    Object object;
    for (const char* tag : {"output", "Main", "main", "output"}) object._tags.insert(tag);
    EXPECT_THAT(object._tags, ElementsAre("Main", "main", "output"));
    for (const char* key : {"gain", "Zone", "alpha", "Beta"})
        object._parameters[key] = std::make_unique<Parameter>();
    std::vector<std::string> keys;
    for (const auto& entry : object._parameters) keys.push_back(entry.first);
    EXPECT_THAT(keys, ElementsAre("Beta", "Zone", "alpha", "gain"));
}

// Elements that count their own destruction.
int g_destroyed = 0;

// Adds a destructor count to an element class without changing how it behaves in the tree.
template <typename Element>
class Counted : public Element {
public:
    // `override` compiles just when the element's destructor is virtual, which deleting through a
    // Base pointer requires.
    ~Counted() override { ++g_destroyed; }
};

TEST(DescriptorElement, DeletingTheRootReleasesEveryElementOnce) {
    // The counter outlives the test, so a repeated run in the same process would otherwise start
    // from the earlier total.
    g_destroyed = 0;
    std::unique_ptr<Base> root;
    {
        auto object = std::make_unique<Counted<Object>>();
        auto command = std::make_unique<Counted<Command>>();
        command->_arguments["a"] = std::make_unique<Counted<CommandArgument>>();
        command->_arguments["b"] = std::make_unique<Counted<CommandArgument>>();
        object->_commands["reset"] = std::move(command);
        auto array = std::make_unique<Counted<Array>>();
        // Contributes four of the expected eleven: two elements with one parameter inside each.
        for (int i = 0; i < 2; ++i) {
            auto element = std::make_unique<Counted<ArrayElement>>();
            element->_parameters["p"] = std::make_unique<Counted<Parameter>>();
            array->_elements.push_back(std::move(element));
        }
        object->_arrays["input"] = std::move(array);
        auto child = std::make_unique<Counted<Object>>();
        child->_metadata["m"] = std::make_unique<Counted<Metadata>>();
        object->_objects["status"] = std::move(child);
        root = std::move(object);
    }
    // The inner scope has ended and its pointers were emptied by moves, so `root` is now the sole
    // owner. A count above zero would mean that handing a child to its parent destroyed something.
    EXPECT_EQ(g_destroyed, 0);
    root.reset();
    // root, command, 2 arguments, array, 2 elements, 2 parameters, child, metadata
    EXPECT_EQ(g_destroyed, 11);
}

// Kinds overlap: a Parameter is also a Value, and an ArrayElement and a Driver are also Objects.
// Code that tells kinds apart by casting must therefore try the derived class before Object.
TEST(DescriptorElement, RunTimeTypeIdentifiesKinds) {
    const std::unique_ptr<Base> object = std::make_unique<Object>();
    const std::unique_ptr<Base> command = std::make_unique<Command>();
    const std::unique_ptr<Base> parameter = std::make_unique<Parameter>();
    const std::unique_ptr<Base> element = std::make_unique<ArrayElement>();
    const std::unique_ptr<Base> driver = std::make_unique<Driver>();
    EXPECT_NE(dynamic_cast<Object*>(object.get()), nullptr);
    EXPECT_EQ(dynamic_cast<Command*>(object.get()), nullptr);
    EXPECT_NE(dynamic_cast<Command*>(command.get()), nullptr);
    EXPECT_NE(dynamic_cast<Parameter*>(parameter.get()), nullptr);
    EXPECT_NE(dynamic_cast<Value*>(parameter.get()), nullptr);
    EXPECT_NE(dynamic_cast<Object*>(element.get()), nullptr);
    EXPECT_NE(dynamic_cast<Object*>(driver.get()), nullptr);
    EXPECT_EQ(dynamic_cast<Object*>(parameter.get()), nullptr);
}

}  // namespace
