/*
 * Runs JsonConverter both ways, from JSON to element trees and back, and compares exact texts,
 * flag bits and error messages. A typical test parses a literal, passes it to a fromJson method,
 * then inspects the tree or writes it with the matching toJson method. Unknown names and flag bits
 * surface as JsonException, while values of an unsuitable JSON type surface as the library's
 * Json::LogicError. Reading and writing are not exact mirrors: order, letter case and default
 * values can change on the way. Each test makes its own converter and trees.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <json/reader.h>
#include <json/writer.h>
#include <memory>
#include <sstream>
#include <string>

#include "DescriptorJsonConverter.h"

namespace {

using namespace Tarvinox::Descriptor;
using testing::ElementsAre;
using testing::IsEmpty;

// A parse error is recorded but does not stop the test, because the fatal ASSERT_ macros cannot be
// used in a function that returns a value. The message shows the parser's errors followed by the
// text.
Json::Value Parse(const std::string& text) {
    Json::CharReaderBuilder builder;
    std::istringstream in(text);
    Json::Value value;
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << errors << text;
    return value;
}

// Compact text, members in byte order: equal texts mean equal documents, whatever the
// integer kinds inside.
std::string Compact(const Json::Value& value) {
    // An empty indentation puts the document on one line without blanks, so expectations can be
    // short literals.
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// The text of the JsonException that `action` raises; "<none>" when it raises nothing.
template <typename Action>
std::string ErrorOf(Action action) {
    // A Json::LogicError is not caught here and would fail the test, which keeps the two kinds of
    // error apart.
    try {
        action();
    } catch (const JsonException& error) {
        return error.what();
    }
    return "<none>";
}

// Tags and flags are out of order, the second array element has no index, and "mode" has no
// limits; kExampleWritten shows what becomes of them.
const char* const kExample = R"({
  "name": "device",
  "title": "Device",
  "description": "Output",
  "tags": ["output", "main"],
  "metadata": {
    "location": "rack",
    "count": { "type": "NUMBER", "value": "2", "units": "channel" }
  },
  "parameters": {
    "gain": { "type": "DECIMAL", "units": "dB", "min": -60, "max": 12, "flags": ["NSUB", "RO"] },
    "mode": { "type": "ENUM", "defaultValue": "auto", "enums": ["auto", "manual"] }
  },
  "commands": {
    "reset": { "arguments": { "delay": { "type": "NUMBER", "ordinal": 0, "optional": true } } }
  },
  "arrays": {
    "input": { "size": 2, "elements": [ { "index": 0, "name": "channel 1" }, { "name": "channel 2" } ] }
  },
  "objects": {
    "status": { "parameters": { "level": { "type": "DECIMAL", "units": "percent" } } }
  }
})";

// The form in which kExample is written: tags sorted, flags from the low bit up (RO is 0x20, NSUB
// 0x200000), indexes filled in, and missing limits spelled out as the 32-bit range. The default
// "auto" of "mode" is gone, because the default of an ENUM is not written. The layout here is
// free, since the text is parsed before it is compared.
const char* const kExampleWritten = R"({
  "description": "Output", "name": "device", "title": "Device", "tags": ["main", "output"],
  "metadata": {
    "count": {"type": "NUMBER", "value": "2", "units": "channel"},
    "location": "rack"
  },
  "commands": {
    "reset": {"arguments": {"delay": {"type": "NUMBER", "min": -2147483648.0,
                                      "max": 2147483647.0, "ordinal": 0, "optional": true}}}
  },
  "parameters": {
    "gain": {"type": "DECIMAL", "units": "dB", "min": -60.0, "max": 12.0, "flags": ["RO", "NSUB"]},
    "mode": {"type": "ENUM", "enums": ["auto", "manual"], "min": -2147483648.0, "max": 2147483647.0}
  },
  "arrays": {
    "input": {"size": 2, "elements": [{"index": 0, "name": "channel 1"},
                                      {"index": 1, "name": "channel 2"}]}
  },
  "objects": {
    "status": {"parameters": {"level": {"type": "DECIMAL", "units": "percent",
                                        "min": -2147483648.0, "max": 2147483647.0}}}
  }
})";

TEST(DescriptorJsonConverter, ReadsTheExampleDocument) {
    JsonConverter converter;
    const std::unique_ptr<Object> device = converter.objectFromJson(Parse(kExample));
    EXPECT_EQ(device->getType(), OBJECT);
    // The root has no member name that could serve as its key; "status" below gets its key from
    // its member name.
    EXPECT_EQ(device->_key, "");
    EXPECT_EQ(device->_name, "device");
    EXPECT_EQ(device->_title, "Device");
    EXPECT_EQ(device->_description, "Output");
    EXPECT_THAT(device->_tags, ElementsAre("main", "output"));

    // Fatal on purpose in its effect: with a wrong size the at() calls below could throw on a
    // missing key instead of giving a readable failure.
    ASSERT_EQ(device->_metadata.size(), 2u);
    const Metadata& count = *device->_metadata.at("count");
    EXPECT_EQ(count._dataType, NUMBER);
    // The JSON holds the text "2"; the declared type NUMBER decides that it is stored as a number.
    EXPECT_EQ(count._value.getDataType(), NUMBER);
    EXPECT_EQ(count._value.getNumber(), 2);
    EXPECT_EQ(count._units, "channel");
    const Metadata& location = *device->_metadata.at("location");
    // A bare string is a short form for metadata of type STRING with that value.
    EXPECT_EQ(location._dataType, STRING);
    EXPECT_EQ(location._value.toString(), "rack");

    ASSERT_EQ(device->_parameters.size(), 2u);
    const Parameter& gain = *device->_parameters.at("gain");
    EXPECT_EQ(gain._dataType, DECIMAL);
    EXPECT_EQ(gain._defaultValue.toString(), "");
    EXPECT_EQ(gain._units, "dB");
    EXPECT_EQ(gain._min, -60.0);
    EXPECT_EQ(gain._max, 12.0);
    // The names are combined with OR, so their order in the document does not matter: 0x20 |
    // 0x200000 is 0x200020.
    EXPECT_EQ(gain._flags, 0x20u | 0x200000u);
    const Parameter& mode = *device->_parameters.at("mode");
    EXPECT_EQ(mode._dataType, ENUM);
    EXPECT_EQ(mode._defaultValue.getDataType(), ENUM);
    EXPECT_EQ(mode._defaultValue.toString(), "auto");
    EXPECT_THAT(mode._enums, ElementsAre("auto", "manual"));
    // Absent limits are filled with the smallest and largest 32-bit integers, not with the 0 of a
    // newly built Value.
    EXPECT_EQ(mode._min, -2147483648.0);
    EXPECT_EQ(mode._max, 2147483647.0);
    // Without a "flags" member the reader stores 0, replacing the RO that a new Parameter starts
    // with.
    EXPECT_EQ(mode._flags, 0u);

    ASSERT_EQ(device->_commands.size(), 1u);
    const Command& reset = *device->_commands.at("reset");
    ASSERT_EQ(reset._arguments.size(), 1u);
    const CommandArgument& delay = *reset._arguments.at("delay");
    EXPECT_EQ(delay.getType(), COMMAND_ARGUMENT);
    EXPECT_EQ(delay._dataType, NUMBER);
    EXPECT_EQ(delay._ordinal, 0);
    EXPECT_TRUE(delay._optional);
    EXPECT_EQ(delay._min, -2147483648.0);
    EXPECT_EQ(delay._max, 2147483647.0);

    ASSERT_EQ(device->_arrays.size(), 1u);
    const Array& input = *device->_arrays.at("input");
    ASSERT_EQ(input._elements.size(), 2u);
    EXPECT_EQ(input._elements[0]->_index, 0);
    EXPECT_EQ(input._elements[0]->_name, "channel 1");
    // This element has no "index", so it takes its position in the list. Its key stays empty
    // because list entries have no member name.
    EXPECT_EQ(input._elements[1]->_index, 1);
    EXPECT_EQ(input._elements[1]->_name, "channel 2");
    EXPECT_EQ(input._elements[1]->_key, "");

    ASSERT_EQ(device->_objects.size(), 1u);
    const Object& status = *device->_objects.at("status");
    EXPECT_EQ(status._key, "status");
    const Parameter& level = *status._parameters.at("level");
    EXPECT_EQ(level._dataType, DECIMAL);
    EXPECT_EQ(level._units, "percent");
    EXPECT_EQ(level._flags, 0u);
    EXPECT_EQ(level._min, -2147483648.0);
    EXPECT_TRUE(device->_events.empty());
    EXPECT_TRUE(device->_configuration.empty());
}

TEST(DescriptorJsonConverter, WritesTheExampleBack) {
    JsonConverter converter;
    const std::unique_ptr<Object> device = converter.objectFromJson(Parse(kExample));
    Json::Value written;
    converter.objectToJson(written, device.get());
    EXPECT_EQ(Compact(written), Compact(Parse(kExampleWritten)));
    EXPECT_TRUE(written["parameters"]["gain"]["min"].isDouble());
    EXPECT_TRUE(written["arrays"]["input"]["size"].isUInt());

    // What was written reads back into the same tree.
    const std::unique_ptr<Object> again = converter.objectFromJson(written);
    Json::Value rewritten;
    converter.objectToJson(rewritten, again.get());
    // The comparison is with the first output, not with kExample: the first pass already sorted
    // the tags and added the limits, and a second pass must change nothing more.
    EXPECT_EQ(Compact(rewritten), Compact(written));
}

TEST(DescriptorJsonConverter, EmptyObjectRoundTrip) {
    JsonConverter converter;
    const std::unique_ptr<Object> object = converter.objectFromJson(Json::Value(Json::objectValue));
    EXPECT_EQ(object->_name, "");
    EXPECT_TRUE(object->_tags.empty() && object->_metadata.empty() && object->_commands.empty() &&
                object->_parameters.empty() && object->_arrays.empty() && object->_events.empty() &&
                object->_configuration.empty() && object->_objects.empty());
    // Starts as an empty object, so "{}" is the right result even when the writer adds no member.
    Json::Value written(Json::objectValue);
    converter.objectToJson(written, object.get());
    EXPECT_EQ(Compact(written), "{}");
    // A null document reads like an empty object, whereas a list or a plain text throws, as
    // ScalarsOfOtherTypesAreConvertedOrThrow shows.
    const std::unique_ptr<Object> fromNull = converter.objectFromJson(Json::Value());
    EXPECT_EQ(fromNull->_name, "");
}

// A "flags" value that is not a list counts as no flags, but an unknown name inside a list throws.
// Repeated names set the same bit again, and letter case is ignored: "RO", "NVO", "RO" gives
// 0x100020.
TEST(DescriptorJsonConverter, FlagsReadFromArraysOnly) {
    JsonConverter converter;
    struct Case {
        const char* flags;
        uint32_t bits;
    } cases[] = {
        {R"("RO")", 0},
        {R"([])", 0},
        {R"(["RO", "NVO", "RO"])", 0x20 | 0x100000},
        {R"(["ro", "Nsub"])", 0x20 | 0x200000},
        {R"(["SEN", "SIP", "NIS", "SIC", "NSYN"])", 0x2 | 0x10000 | 0x20000 | 0x40000 | 0x80000},
        {R"(null)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const auto parameter = converter.parameterFromJson(Parse(std::string(R"({"flags": )") + c.flags + "}"));
        EXPECT_EQ(parameter->_flags, c.bits);
    }
    EXPECT_EQ(ErrorOf([&] { converter.parameterFromJson(Parse(R"({"flags": ["RO", "XX"]})")); }),
              "Invalid access : XX");
    // The number is first turned into the text "7" and then fails as an unknown name, so the error
    // is a JsonException and not a Json::LogicError.
    EXPECT_EQ(ErrorOf([&] { converter.parameterFromJson(Parse(R"({"flags": [7]})")); }),
              "Invalid access : 7");
}

// Looks up names in both directions. Reading ignores letter case, and an error repeats the
// rejected text or, when writing, the rejected number.
TEST(DescriptorJsonConverter, NameTables) {
    JsonConverter converter;
    EXPECT_EQ(converter.typeFromString("OBJECT"), OBJECT);
    EXPECT_EQ(converter.typeFromString("command_argument"), COMMAND_ARGUMENT);
    EXPECT_EQ(converter.typeToString(METADATA), "METADATA");
    EXPECT_EQ(converter.typeToString(CONFIGURATION), "CONFIGURATION");
    // These types have no name to write, so the message carries the number: DRIVER, the fifteenth
    // enum value, gives "Invalid type : 14".
    for (Type unnamed : {BASE, ARGUMENT, ENTITY, VALUE, DRIVER, static_cast<Type>(-1)})
        EXPECT_EQ(ErrorOf([&] { converter.typeToString(unnamed); }),
                  "Invalid type : " + std::to_string(static_cast<int>(unnamed)));
    EXPECT_EQ(ErrorOf([&] { converter.typeFromString("DRIVER"); }), "Invalid type : DRIVER");

    EXPECT_EQ(converter.flagsFromString("NSUB"), 0x200000u);
    EXPECT_EQ(converter.flagsToString(0x20), "RO");
    // flagsToString names one flag, not a set. 0x22 holds two bits, so it has no name and is
    // reported in decimal as 34.
    EXPECT_EQ(ErrorOf([&] { converter.flagsToString(0x22); }), "Invalid access : 34");
    // The highest bit must be printed as an unsigned number; a signed conversion would show a
    // negative one.
    EXPECT_EQ(ErrorOf([&] { converter.flagsToString(0x80000000u); }), "Invalid access : 2147483648");

    EXPECT_EQ(converter.dataTypeFromString("BYTE_ARRAY"), BYTE_ARRAY);
    EXPECT_EQ(converter.dataTypeFromString("number"), NUMBER);
    EXPECT_EQ(converter.dataTypeToString(DATE), "DATE");
    EXPECT_EQ(ErrorOf([&] { converter.dataTypeFromString("numbr"); }), "Invalid data type : numbr");
    EXPECT_EQ(ErrorOf([&] { converter.dataTypeToString(static_cast<DataType>(11)); }),
              "Invalid data type : 11");
}

// A lower-case type still governs how the default text is parsed, so "2.5" is stored as a decimal.
// The original spelling is not kept: writing gives upper case.
TEST(DescriptorJsonConverter, NamesReadInAnyCaseAndWriteInUpperCase) {
    JsonConverter converter;
    const auto parameter = converter.parameterFromJson(
        Parse(R"({"type": "decimal", "defaultValue": "2.5", "flags": ["ro"]})"));
    EXPECT_EQ(parameter->_dataType, DECIMAL);
    EXPECT_EQ(parameter->_defaultValue.getDecimal(), 2.5);
    Json::Value written;
    converter.parameterToJson(written, parameter.get());
    EXPECT_EQ(written["type"].asString(), "DECIMAL");
    EXPECT_EQ(Compact(written["flags"]), R"(["RO"])");
}

// Without a usable type the reader leaves STRING in place and skips the default and the enums,
// even though "x" would suit a string.
TEST(DescriptorJsonConverter, ValueWithoutTypeKeepsString) {
    JsonConverter converter;
    const auto value = converter.valueFromJson(
        Parse(R"({"type": 7, "defaultValue": "x", "enums": ["a"]})"));
    EXPECT_EQ(value->_dataType, STRING);
    EXPECT_EQ(value->_defaultValue.toString(), "");
    EXPECT_THAT(value->_enums, IsEmpty());
    // The default must be JSON text. The number 5 is passed over, and the STRING kind shows that
    // the default value is still the initial one.
    const auto number = converter.valueFromJson(Parse(R"({"type": "NUMBER", "defaultValue": 5})"));
    EXPECT_EQ(number->_dataType, NUMBER);
    EXPECT_EQ(number->_defaultValue.getDataType(), STRING);
    // Enums are taken over for the type ENUM; for a URL they are dropped.
    const auto notEnum = converter.valueFromJson(Parse(R"({"type": "URL", "enums": ["a"]})"));
    EXPECT_THAT(notEnum->_enums, IsEmpty());
}

// Limits of zero are left out when writing, and so is an ENUM's default. In the third row min 0
// disappears while max 3 stays; in the second, both limits go and the enums keep their given
// order, "b" before "a".
TEST(DescriptorJsonConverter, EnumsAndDefaultsWhenWriting) {
    JsonConverter converter;
    struct Case {
        const char* input;
        const char* written;
    } cases[] = {
        {R"({"type": "ENUM", "defaultValue": "a"})",
         R"({"max":2147483647.0,"min":-2147483648.0,"type":"ENUM"})"},
        {R"({"type": "ENUM", "enums": ["b", "a"], "min": 0, "max": 0})",
         R"({"enums":["b","a"],"type":"ENUM"})"},
        {R"({"type": "STRING", "defaultValue": "x", "min": 0, "max": 3, "units": "u", "format": "f"})",
         R"({"defaultValue":"x","format":"f","max":3.0,"type":"STRING","units":"u"})"},
        {R"({"min": 0, "max": 0})", R"({"type":"STRING"})"},
        {R"({"type": "NUMBER", "defaultValue": "0", "min": 1, "max": 0})",
         R"({"defaultValue":"0","min":1.0,"type":"NUMBER"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // The reader does not compare the limits with each other: the last row is accepted with
        // min 1 above max 0.
        const auto value = converter.valueFromJson(Parse(c.input));
        Json::Value written;
        converter.valueToJson(written, value.get());
        EXPECT_EQ(Compact(written), c.written);
    }
}

// Zero is the writer's sign for "no limit", but the reader fills an absent limit with the 32-bit
// bound. A min of 0 is therefore omitted on writing and comes back as -2147483648, so a written
// document does not preserve it.
TEST(DescriptorJsonConverter, MinZeroIsLostOnTheWayBack) {
    JsonConverter converter;
    const auto first = converter.valueFromJson(Parse(R"({"min": 0})"));
    EXPECT_EQ(first->_min, 0.0);
    Json::Value written;
    converter.valueToJson(written, first.get());
    EXPECT_FALSE(written.isMember("min"));
    EXPECT_EQ(converter.valueFromJson(written)->_min, -2147483648.0);
}

// Metadata shrinks to a bare string when a STRING value is all it has: {"value": "v"} becomes "v".
// Any further member keeps the object form, and an empty value is then left out, as with {"units":
// "dB"}. "yes" is no true boolean, so it is written as "false", and date text leaves no value to
// write.
TEST(DescriptorJsonConverter, MetadataForms) {
    JsonConverter converter;
    struct Case {
        const char* input;
        const char* written;
    } cases[] = {
        {R"("rack")", R"("rack")"},
        {R"("")", R"("")"},
        {R"({"value": "v"})", R"("v")"},
        {R"({"units": "dB"})", R"({"units":"dB"})"},
        {R"({"type": "BOOLEAN"})", R"({"type":"BOOLEAN"})"},
        {R"({"type": "BOOLEAN", "value": "yes"})", R"({"type":"BOOLEAN","value":"false"})"},
        {R"({"type": "DATE", "value": "2020-01-01"})", R"({"type":"DATE"})"},
        {R"({"type": "NUMBER", "value": 2})", R"({"type":"NUMBER"})"},
        {R"({"name": "n", "tags": ["b", "a", "b"], "value": "x", "format": "f"})",
         R"({"format":"f","name":"n","tags":["a","b"],"value":"x"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const auto metadata = converter.metadataFromJson(Parse(c.input));
        Json::Value written;
        converter.metadataToJson(written, metadata.get());
        EXPECT_EQ(Compact(written), c.written);
    }
    // Shows why the value is missing from the output above: a JSON number is not taken, so _value
    // keeps its initial STRING kind although the declared type is NUMBER.
    const auto number = converter.metadataFromJson(Parse(R"({"type": "NUMBER", "value": 2})"));
    EXPECT_EQ(number->_value.getDataType(), STRING);
}

// Simple values convert to text (5 to "5", true to "true", null to an empty string), but objects
// do not. In the other direction nothing is parsed: "low" is no number and "yes" no boolean, so
// both throw.
TEST(DescriptorJsonConverter, ScalarsOfOtherTypesAreConvertedOrThrow) {
    JsonConverter converter;
    EXPECT_EQ(converter.objectFromJson(Parse(R"({"name": 5})"))->_name, "5");
    EXPECT_EQ(converter.objectFromJson(Parse(R"({"name": true})"))->_name, "true");
    EXPECT_EQ(converter.objectFromJson(Parse(R"({"name": null})"))->_name, "");
    EXPECT_THROW(converter.objectFromJson(Parse(R"({"name": {}})")), Json::LogicError);
    EXPECT_THROW(converter.objectFromJson(Parse(R"({"tags": [{}]})")), Json::LogicError);
    EXPECT_THROW(converter.parameterFromJson(Parse(R"({"min": "low"})")), Json::LogicError);
    EXPECT_THROW(converter.commandArgumentFromJson(Parse(R"({"optional": "yes"})")), Json::LogicError);
    // 1e10 exceeds the 32-bit maximum of 2147483647 and throws, while 2.0 below fits and becomes
    // 2.
    EXPECT_THROW(converter.commandArgumentFromJson(Parse(R"({"ordinal": 1e10})")), Json::LogicError);
    EXPECT_EQ(converter.commandArgumentFromJson(Parse(R"({"ordinal": 2.0})"))->_ordinal, 2);
    EXPECT_THROW(converter.objectFromJson(Parse(R"([])")), Json::LogicError);
    EXPECT_THROW(converter.objectFromJson(Parse(R"("text")")), Json::LogicError);
}

// A null member creates an element with the reader's defaults, whereas a number or a list in its
// place throws.
TEST(DescriptorJsonConverter, GroupMembersMustBeObjectsOrNull) {
    JsonConverter converter;
    const auto object = converter.objectFromJson(Parse(R"({"parameters": {"p": null}})"));
    const Parameter& p = *object->_parameters.at("p");
    EXPECT_EQ(p._flags, 0u);
    EXPECT_EQ(p._min, -2147483648.0);
    EXPECT_EQ(p._max, 2147483647.0);
    EXPECT_THROW(converter.objectFromJson(Parse(R"({"parameters": {"p": 3}})")), Json::LogicError);
    // The unsuitable member sits two levels down, in a child object's commands; the exception must
    // pass through the outer reads unchanged.
    EXPECT_THROW(converter.objectFromJson(Parse(R"({"objects": {"o": {"commands": {"c": []}}}})")),
                 Json::LogicError);
}

// A whole group of the wrong type is skipped in silence. This is milder than for a single member
// inside a group, where the wrong type throws.
TEST(DescriptorJsonConverter, GroupsOfOtherTypesAreIgnored) {
    JsonConverter converter;
    const auto object = converter.objectFromJson(Parse(
        R"({"parameters": [], "metadata": "m", "commands": 3, "objects": "x", "tags": "t"})"));
    EXPECT_TRUE(object->_parameters.empty());
    EXPECT_TRUE(object->_metadata.empty());
    EXPECT_TRUE(object->_tags.empty());

    // In the fill form a group of another type leaves the map as it was.
    Object existing;
    existing._parameters["kept"] = std::make_unique<Parameter>();
    existing._tags.insert("dropped");
    converter.objectFromJson(Parse(R"({"parameters": []})"), &existing);
    EXPECT_EQ(existing._parameters.count("kept"), 1u);
    // Tags follow another rule than the maps: the document has no "tags", yet the existing set is
    // cleared.
    EXPECT_TRUE(existing._tags.empty());
    // An empty object is a proper group, so it replaces the map, and the "kept" parameter is
    // destroyed with its entry.
    converter.objectFromJson(Parse(R"({"parameters": {}})"), &existing);
    EXPECT_TRUE(existing._parameters.empty());
}

// Of the array's own members, "size", "name" and "metadata" have no effect when reading: the list
// holds seven entries, so seven elements result despite the size of 9.
TEST(DescriptorJsonConverter, ArrayElementsTakeIndexOrPosition) {
    JsonConverter converter;
    const auto array = converter.arrayFromJson(Parse(R"({"size": 9, "name": "ignored",
        "metadata": {"m": "x"}, "elements": [{}, {"index": 7.9}, {"index": -0.5},
        {"index": 1e12}, {"index": -1e12}, {"index": null}, null]})"));
    EXPECT_EQ(array->_name, "");
    EXPECT_TRUE(array->_metadata.empty());
    ASSERT_EQ(array->_elements.size(), 7u);
    // Fractions are cut toward zero (7.9 gives 7, -0.5 gives 0), and 1e12 and -1e12 stop at the
    // 32-bit limits, where an ordinal out of range would throw. The first, sixth and seventh
    // entries give no index and take their positions 0, 5 and 6.
    const int32_t expected[] = {0, 7, 0, INT32_MAX, INT32_MIN, 5, 6};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(array->_elements[i]->_index, expected[i]) << i;
        EXPECT_EQ(array->_elements[i]->getType(), ARRAY_ELEMENT);
    }
    // An index given as text throws even when it consists of digits.
    EXPECT_THROW(converter.arrayFromJson(Parse(R"({"elements": [{"index": "3"}]})")), Json::LogicError);
    EXPECT_THROW(converter.arrayFromJson(Parse(R"({"elements": [5]})")), Json::LogicError);
    // An object in place of the list is ignored like other groups of the wrong type, leaving the
    // array empty.
    EXPECT_TRUE(converter.arrayFromJson(Parse(R"({"elements": {}})"))->_elements.empty());
}

// "size" is the count of stored elements and appears even when it is 0, whereas "elements" is left
// out when there are none.
TEST(DescriptorJsonConverter, ArraysAlwaysWriteTheirSize) {
    JsonConverter converter;
    Array empty;
    Json::Value written;
    converter.arrayToJson(written, &empty);
    EXPECT_EQ(Compact(written), R"({"size":0})");

    Array array;
    array._elements.push_back(std::make_unique<ArrayElement>());
    // The stored index is written as it stands: 4 appears in the output although the element is at
    // position 0.
    array._elements.back()->_index = 4;
    // A directly built parameter carries RO and zero limits, which is why the expected text has
    // "flags" but neither "min" nor "max".
    array._elements.back()->_parameters["p"] = std::make_unique<Parameter>();
    array._name = "not written";
    Json::Value full;
    converter.arrayToJson(full, &array);
    EXPECT_EQ(Compact(full),
              R"({"elements":[{"index":4,"parameters":{"p":{"flags":["RO"],"type":"STRING"}}}],"size":1})");
}

TEST(DescriptorJsonConverter, FlagBitsWithoutNameFailTheWriter) {
    JsonConverter converter;
    Parameter parameter;
    parameter._flags = 0x21;
    Json::Value written;
    // 0x21 is RO plus the unnamed bit 0x1. The message reports that bit alone, 1, and not the
    // whole value 33.
    EXPECT_EQ(ErrorOf([&] { converter.parameterToJson(written, &parameter); }), "Invalid access : 1");
    // The type was written before the flags failed, so a caller that catches the exception holds a
    // partly filled document.
    EXPECT_EQ(written["type"].asString(), "STRING");
    // Zero is a valid set without flags; the member is omitted rather than written as an empty
    // list.
    parameter._flags = 0;
    Json::Value none;
    converter.parameterToJson(none, &parameter);
    EXPECT_FALSE(none.isMember("flags"));

    Value unnamed;
    unnamed._dataType = static_cast<DataType>(12);
    Json::Value failed;
    EXPECT_EQ(ErrorOf([&] { converter.valueToJson(failed, &unnamed); }), "Invalid data type : 12");
}

// The elements are built directly, so their limits are zero and just the type appears in the
// output.
TEST(DescriptorJsonConverter, ConfigurationAndEventGroups) {
    JsonConverter converter;
    Object configured;
    configured._configuration["c"] = std::make_unique<Configuration>();
    Json::Value written;
    converter.objectToJson(written, &configured);
    EXPECT_EQ(Compact(written), R"({"configuration":{"c":{"type":"STRING"}}})");

    Object withEvents;
    withEvents._events["e"] = std::make_unique<Event>();
    withEvents._events["e"]->_arguments["x"] = std::make_unique<EventArgument>();
    Json::Value events;
    converter.objectToJson(events, &withEvents);
    EXPECT_EQ(Compact(events), R"({"events":{"e":{"arguments":{"x":{"type":"STRING"}}}}})");

    // The JSON of an argument does not say what it belongs to; the group it is found in decides
    // its class, here EVENT_ARGUMENT instead of COMMAND_ARGUMENT.
    const auto read = converter.objectFromJson(Parse(
        R"({"events": {"e": {"arguments": {"x": {"type": "NUMBER"}}}}, "configuration": {"c": {}}})"));
    EXPECT_EQ(read->_events.at("e")->_arguments.at("x")->getType(), EVENT_ARGUMENT);
    EXPECT_EQ(read->_events.at("e")->_arguments.at("x")->_dataType, NUMBER);
    EXPECT_EQ(read->_configuration.at("c")->getType(), CONFIGURATION);
}

// An ordinal of -1 means that none was given: the reader stores it for an absent member and the
// writer omits it, so absence survives a round trip.
TEST(DescriptorJsonConverter, CommandArgumentOrdinal) {
    JsonConverter converter;
    const auto without = converter.commandArgumentFromJson(Parse("{}"));
    EXPECT_EQ(without->_ordinal, -1);
    EXPECT_FALSE(without->_optional);
    Json::Value written;
    converter.commandArgumentToJson(written, without.get());
    EXPECT_FALSE(written.isMember("ordinal"));
    EXPECT_FALSE(written.isMember("optional"));
    // Zero is a real ordinal and must be written; treating it like the absent value would lose the
    // first position.
    const auto zero = converter.commandArgumentFromJson(Parse(R"({"ordinal": 0})"));
    Json::Value zeroWritten;
    converter.commandArgumentToJson(zeroWritten, zero.get());
    EXPECT_EQ(zeroWritten["ordinal"].asInt(), 0);
}

// The key comes from the member name and the name from the "name" member, so the two are
// independent: the inner object has key "b" and name "B". In the output the key shows as the
// member name, not as a field of its own.
TEST(DescriptorJsonConverter, ChildObjectsAreKeyedByMemberName) {
    JsonConverter converter;
    const auto root = converter.objectFromJson(
        Parse(R"({"objects": {"a": {"objects": {"b": {"name": "B"}}}}})"));
    EXPECT_EQ(root->_key, "");
    EXPECT_EQ(root->_objects.at("a")->_key, "a");
    EXPECT_EQ(root->_objects.at("a")->_objects.at("b")->_key, "b");
    Json::Value written;
    converter.objectToJson(written, root.get());
    EXPECT_EQ(Compact(written), R"({"objects":{"a":{"objects":{"b":{"name":"B"}}}}})");
}

// A driver is read as an object with a few members more, so its parameters follow the object
// rules, including the filled-in limits of "p".
TEST(DescriptorJsonConverter, DriverDocument) {
    JsonConverter converter;
    const auto driver = converter.driverFromJson(Parse(R"({"name": "d", "manufacturer": "M",
        "version": "2", "models": ["x1", "a2"], "parameters": {"p": {"type": "URL"}}})"));
    EXPECT_EQ(driver->getType(), DRIVER);
    EXPECT_EQ(driver->_manufacturer, "M");
    EXPECT_EQ(driver->_version, "2");
    // Models keep the order of the document, unlike tags, which would be sorted to "a2", "x1".
    EXPECT_THAT(driver->_models, ElementsAre("x1", "a2"));
    EXPECT_EQ(driver->_parameters.at("p")->_dataType, URL);
    Json::Value written;
    converter.driverToJson(written, driver.get());
    EXPECT_EQ(Compact(written), Compact(Parse(R"({"manufacturer": "M", "models": ["x1", "a2"],
        "name": "d", "version": "2",
        "parameters": {"p": {"max": 2147483647.0, "min": -2147483648.0, "type": "URL"}}})")));
}

TEST(DescriptorJsonConverter, FailedReadsFreeWhatTheyBuilt) {
    // Leaks would show under the leak checker; the fill form keeps what it read first.
    JsonConverter converter;
    // The failure is at "b", after the name, the commands and "a" have been read. What the fill
    // form leaves behind depends on this order: commands before parameters, and "a" before "b".
    const Json::Value bad = Parse(R"({"name": "kept", "commands": {"c": {}},
        "parameters": {"a": {"type": "NUMBER"}, "b": {"type": "nonsense"}}})");
    // In the returning form the exception takes the place of the result, so the caller gets no
    // partial tree.
    EXPECT_EQ(ErrorOf([&] { converter.objectFromJson(bad); }), "Invalid data type : nonsense");
    Object partial;
    EXPECT_THROW(converter.objectFromJson(bad, &partial), JsonException);
    EXPECT_EQ(partial._name, "kept");
    EXPECT_EQ(partial._commands.size(), 1u);
    // The entry for "b" is not in the map: an element that fails while being read is not left
    // there half filled.
    EXPECT_EQ(partial._parameters.size(), 1u);
    EXPECT_EQ(partial._parameters.count("a"), 1u);
}

// Reads take a fallback that stands in for a missing or null member. Writes take a default, and a
// value equal to it is not written.
TEST(DescriptorJsonConverter, ScalarReadsAndWrites) {
    JsonConverter converter;
    const Json::Value json = Parse(R"({"s": "x", "n": 2.5, "i": 3, "b": true, "z": null})");
    EXPECT_EQ(converter.readString(json, "s", "f"), "x");
    EXPECT_EQ(converter.readString(json, "z", "f"), "f");
    EXPECT_EQ(converter.readString(json, "missing", "f"), "f");
    EXPECT_EQ(converter.readNumber(json, "n", 1.0), 2.5);
    EXPECT_EQ(converter.readInteger(json, "i", -1), 3);
    EXPECT_TRUE(converter.readBoolean(json, "b", false));
    EXPECT_FALSE(json.isMember("missing"));

    Json::Value out;
    out["keep"] = "old";
    // The value equals the default, so nothing is done: the old text is neither overwritten nor
    // removed. Reusing a filled JSON value can therefore leave earlier members in place.
    converter.writeString(out, "keep", "", "");
    converter.writeString(out, "s", "v", "");
    converter.writeNumber(out, "n", 0.0, 0.0);
    converter.writeInteger(out, "i", -1, -1);
    // The default is -1 here, so 0 is a value worth writing, in contrast to the number "n" above,
    // whose default is 0.0.
    converter.writeInteger(out, "j", 0, -1);
    converter.writeBoolean(out, "b", false, false);
    converter.writeBoolean(out, "c", true, false);
    EXPECT_EQ(Compact(out), R"({"c":true,"j":0,"keep":"old","s":"v"})");
}

}  // namespace
