/*
 * Turns descriptor trees, from a driver down to a single argument, into JSON and back. Writing
 * follows the class hierarchy: objectToJson runs entityToJson, which runs baseToJson, before
 * adding its own members, and WriteMembers descends into the child maps. Reading follows it too: a
 * one-argument FromJson creates an element and lets a two-argument one fill the fields of its base
 * kinds. Small read and write helpers apply a fallback for a missing member or leave out a member
 * that equals it. Names of types, flags and data types go through shared static converters.
 */
#include "DescriptorJsonConverter.h"

#include <cstdint>

#include "JsonDataTypeConverter.h"
#include "JsonFlagsConverter.h"
#include "JsonTypeConverter.h"
#include "SaturatingCast.h"

namespace Tarvinox {
namespace Descriptor {

// Built in this order when the library loads, and only read afterwards.
const JsonTypeConverter JsonConverter::_typeConverter;
const JsonFlagsConverter JsonConverter::_flagsConverter;
const JsonDataTypeConverter JsonConverter::_dataTypeConverter;

namespace {

// Fallback of the text fields: an empty text is not written, and a missing one reads as empty.
const std::string kEmpty;
// valueFromJson uses these two for a missing or null min and max.
const double kReadMin = -2147483648.0;
const double kReadMax = 2147483647.0;
// Stands for a missing ordinal. It is negative so that ordinal 0 still gets written.
const int kNoOrdinal = -1;

/// The member `key` without creating it; the JSON library throws for a `json` that is
/// neither an object nor null.
const Json::Value* Find(const Json::Value& json, const std::string& key) {
    // The result points into `json`, so it must not be used after that value is changed or
    // destroyed.
    return json.find(key.data(), key.data() + key.size());
}

/// The member `key` when it has the JSON type `type`, else null.
const Json::Value* FindOfType(const Json::Value& json, const std::string& key,
                              Json::ValueType type) {
    const Json::Value* member = Find(json, key);
    // A member of another type counts as missing: "tags": "a" gives no tags and does not throw.
    return member != nullptr && member->type() == type ? member : nullptr;
}

/// Replaces `map` by the members of the object `group`, each made by `make`.
template <typename Element, typename Make>
void ReadMembers(const Json::Value& group, std::map<std::string, std::unique_ptr<Element>>& map,
                 Make make) {
    // Clearing first makes the group the whole content, so an old entry it does not name is gone.
    // In the loop, make runs before the map slot is created (the C++17 order of an assignment), so
    // a throw leaves no null entry behind.
    map.clear();
    for (auto member = group.begin(); member != group.end(); ++member)
        map[member.name()] = make(*member);
}

/// The texts of the array `items`, in order.
template <typename Add>
void ReadTexts(const Json::Value& items, Add add) {
    // asString also converts numbers, booleans and null: [1, null] gives "1" and "". An item that
    // is itself an array or object throws.
    for (const Json::Value& item : items)
        add(item.asString());
}

Json::Value TextArray(const std::vector<std::string>& texts) {
    // Typed from the start, so that no texts give [] and not null.
    Json::Value array(Json::arrayValue);
    for (const std::string& text : texts)
        array.append(text);
    return array;
}

/// `map` as an object with one member per entry, each written by `write` into a new
/// empty object; nothing when the map is empty.
template <typename Element, typename Write>
void WriteMembers(Json::Value& json, const char* key,
                  const std::map<std::string, std::unique_ptr<Element>>& map, Write write) {
    if (map.empty()) return;
    Json::Value group(Json::objectValue);
    for (const auto& entry : map) {
        // The writer may also replace this object: metadataToJson turns it into a plain text for
        // simple metadata.
        Json::Value member(Json::objectValue);
        write(member, entry.second.get());
        group[entry.first] = std::move(member);
    }
    json[key] = std::move(group);
}

}  // namespace

Type JsonConverter::typeFromString(const std::string& name) const {
    return _typeConverter.fromString(name);
}

std::string JsonConverter::typeToString(Type type) const {
    return _typeConverter.toString(type);
}

unsigned JsonConverter::flagsFromString(const std::string& name) const {
    return _flagsConverter.fromString(name);
}

std::string JsonConverter::flagsToString(unsigned value) const {
    return _flagsConverter.toString(value);
}

DataType JsonConverter::dataTypeFromString(const std::string& name) const {
    return _dataTypeConverter.fromString(name);
}

std::string JsonConverter::dataTypeToString(DataType type) const {
    return _dataTypeConverter.toString(type);
}

// A number or boolean is converted as well, so "name": 5 reads as "5"; an array or object throws.
std::string JsonConverter::readString(const Json::Value& json, const std::string& key,
                                      const std::string& fallback) const {
    const Json::Value* member = Find(json, key);
    return member == nullptr || member->isNull() ? fallback : member->asString();
}

// Text is not parsed: "min": "5" makes asDouble throw, while an integer or a boolean is converted.
double JsonConverter::readNumber(const Json::Value& json, const std::string& key,
                                 double fallback) const {
    const Json::Value* member = Find(json, key);
    return member == nullptr || member->isNull() ? fallback : member->asDouble();
}

// asInt cuts off a fraction, so 2.9 reads as 2. It throws for a text and for a number outside the
// range of int.
int JsonConverter::readInteger(const Json::Value& json, const std::string& key,
                               int fallback) const {
    const Json::Value* member = Find(json, key);
    return member == nullptr || member->isNull() ? fallback : member->asInt();
}

// A number is true unless it is zero; a text throws, even "true".
bool JsonConverter::readBoolean(const Json::Value& json, const std::string& key,
                                bool fallback) const {
    const Json::Value* member = Find(json, key);
    return member == nullptr || member->isNull() ? fallback : member->asBool();
}

// When the value equals the fallback nothing is touched, so a member already under this key would
// stay as it is. The other write helpers work the same way.
void JsonConverter::writeString(Json::Value& json, const std::string& key, const std::string& value,
                                const std::string& fallback) const {
    if (value != fallback) json[key] = value;
}

// The comparison is exact, without a tolerance: with the fallback 0, a value of 0.0000001 is still
// written.
void JsonConverter::writeNumber(Json::Value& json, const std::string& key, double value,
                                double fallback) const {
    if (value != fallback) json[key] = value;
}

void JsonConverter::writeInteger(Json::Value& json, const std::string& key, int value,
                                 int fallback) const {
    if (value != fallback) json[key] = value;
}

void JsonConverter::writeBoolean(Json::Value& json, const std::string& key, bool value,
                                 bool fallback) const {
    if (value != fallback) json[key] = value;
}

void JsonConverter::baseToJson(Json::Value& json, const Base* element) const {
    writeString(json, "description", element->_description, kEmpty);
    writeString(json, "name", element->_name, kEmpty);
    writeString(json, "title", element->_title, kEmpty);
    // TextArray takes a vector, so the tags are copied into a temporary one. Without tags there is
    // no member.
    if (!element->_tags.empty())
        json["tags"] = TextArray({element->_tags.begin(), element->_tags.end()});
}

// Metadata of type STRING with nothing but a value is written as the bare text, such as
// "metadata": {"colour": "red"}. One further field, say units, is enough to need the object form.
// metadataFromJson reads both.
void JsonConverter::metadataToJson(Json::Value& json, const Metadata* element) const {
    if (element->_description.empty() && element->_format.empty() && element->_name.empty() &&
        element->_tags.empty() && element->_title.empty() && element->_units.empty() &&
        element->_dataType == STRING) {
        json = element->_value.toString();
        return;
    }
    baseToJson(json, element);
    // STRING can be left out because metadataFromJson assumes it when no type is given.
    if (element->_dataType != STRING) json["type"] = dataTypeToString(element->_dataType);
    writeString(json, "value", element->_value.toString(), kEmpty);
    writeString(json, "units", element->_units, kEmpty);
    writeString(json, "format", element->_format, kEmpty);
}

void JsonConverter::entityToJson(Json::Value& json, const Entity* element) const {
    baseToJson(json, element);
    WriteMembers(
        json, "metadata", element->_metadata,
        [this](Json::Value& member, const Metadata* entry) { metadataToJson(member, entry); });
}

void JsonConverter::valueToJson(Json::Value& json, const Value* element) const {
    entityToJson(json, element);
    // Written even for STRING, unlike in metadata: valueFromJson reads the default value and the
    // enums only when it finds a type.
    json["type"] = dataTypeToString(element->_dataType);
    // An ENUM writes its choices and no default value. The other types write the default as text;
    // a NUMBER default of 0 is the text "0", which is not empty and so does get written.
    if (element->_dataType == ENUM) {
        if (!element->_enums.empty()) json["enums"] = TextArray(element->_enums);
    } else {
        writeString(json, "defaultValue", element->_defaultValue.toString(), kEmpty);
    }
    writeString(json, "units", element->_units, kEmpty);
    writeString(json, "format", element->_format, kEmpty);
    writeNumber(json, "min", element->_min, 0.0);
    writeNumber(json, "max", element->_max, 0.0);
}

// A configuration has just the members of a value, and the same goes for an argument and an event
// argument. Parameters and command arguments add their own.
void JsonConverter::configurationToJson(Json::Value& json, const Configuration* element) const {
    valueToJson(json, element);
}

void JsonConverter::argumentToJson(Json::Value& json, const Argument* element) const {
    valueToJson(json, element);
}

void JsonConverter::eventArgumentToJson(Json::Value& json, const EventArgument* element) const {
    argumentToJson(json, element);
}

void JsonConverter::parameterToJson(Json::Value& json, const Parameter* element) const {
    valueToJson(json, element);
    // Without the member parameterFromJson arrives at 0 again.
    if (element->_flags == 0) return;
    Json::Value names(Json::arrayValue);
    // Writes one name per set bit, lowest first: _flags 5 is binary 101, so the names of 1 and 4
    // are written.
    for (unsigned bit = 0; bit < 32; ++bit) {
        // Shifting an unsigned 32-bit one keeps bit 31 clear of signed overflow.
        const uint32_t value = uint32_t{1} << bit;
        if (element->_flags & value) names.append(flagsToString(value));
    }
    json["flags"] = std::move(names);
}

void JsonConverter::commandArgumentToJson(Json::Value& json, const CommandArgument* element) const {
    argumentToJson(json, element);
    writeInteger(json, "ordinal", element->_ordinal, kNoOrdinal);
    writeBoolean(json, "optional", element->_optional, false);
}

void JsonConverter::commandToJson(Json::Value& json, const Command* element) const {
    entityToJson(json, element);
    // The members are keyed and sorted by the map key, so any other order of the arguments
    // survives only in their ordinals.
    WriteMembers(json, "arguments", element->_arguments,
                 [this](Json::Value& member, const CommandArgument* argument) {
                     commandArgumentToJson(member, argument);
                 });
}

void JsonConverter::eventToJson(Json::Value& json, const Event* element) const {
    entityToJson(json, element);
    WriteMembers(json, "arguments", element->_arguments,
                 [this](Json::Value& member, const EventArgument* argument) {
                     eventArgumentToJson(member, argument);
                 });
}

// Recursive in two ways: through the child objects, and through arrays, whose elements are written
// as objects too. The call depth grows with the nesting of the tree. A group with no entries
// leaves no member.
void JsonConverter::objectToJson(Json::Value& json, const Object* element) const {
    entityToJson(json, element);
    WriteMembers(
        json, "commands", element->_commands,
        [this](Json::Value& member, const Command* child) { commandToJson(member, child); });
    WriteMembers(
        json, "parameters", element->_parameters,
        [this](Json::Value& member, const Parameter* child) { parameterToJson(member, child); });
    WriteMembers(json, "arrays", element->_arrays,
                 [this](Json::Value& member, const Array* child) { arrayToJson(member, child); });
    WriteMembers(json, "events", element->_events,
                 [this](Json::Value& member, const Event* child) { eventToJson(member, child); });
    WriteMembers(json, "configuration", element->_configuration,
                 [this](Json::Value& member, const Configuration* child) {
                     configurationToJson(member, child);
                 });
    // The child's _key is not written; objectFromJson fills an empty one from the member name.
    WriteMembers(json, "objects", element->_objects,
                 [this](Json::Value& member, const Object* child) { objectToJson(member, child); });
}

void JsonConverter::arrayToJson(Json::Value& json, const Array* element) const {
    // Written for an empty array as well, which gives just {"size": 0}. arrayFromJson does not use
    // it and counts the elements instead.
    json["size"] = Json::UInt64(element->_elements.size());
    if (element->_elements.empty()) return;
    Json::Value elements(Json::arrayValue);
    for (const auto& arrayElement : element->_elements) {
        Json::Value item(Json::objectValue);
        // The index sits in the same object as the element's own members; objectToJson only sets
        // members of its own and leaves this one in place.
        item["index"] = arrayElement->_index;
        objectToJson(item, arrayElement.get());
        elements.append(std::move(item));
    }
    json["elements"] = std::move(elements);
}

// A driver is written as an object first, so its whole tree shares one JSON level with the three
// members added here.
void JsonConverter::driverToJson(Json::Value& json, const Driver* element) const {
    objectToJson(json, element);
    writeString(json, "manufacturer", element->_manufacturer, kEmpty);
    writeString(json, "version", element->_version, kEmpty);
    if (!element->_models.empty()) json["models"] = TextArray(element->_models);
}

// All four fields are overwritten, with an empty value where the JSON has none, so nothing from an
// earlier filling remains in them.
void JsonConverter::baseFromJson(const Json::Value& json, Base* element) const {
    element->_description = readString(json, "description", kEmpty);
    element->_name = readString(json, "name", kEmpty);
    element->_title = readString(json, "title", kEmpty);
    element->_tags.clear();
    if (const Json::Value* tags = FindOfType(json, "tags", Json::arrayValue))
        ReadTexts(*tags, [element](std::string text) { element->_tags.insert(std::move(text)); });
}

void JsonConverter::entityFromJson(const Json::Value& json, Entity* element) const {
    baseFromJson(json, element);
    // ReadMembers clears the map too, but it runs only if there is a metadata object. This covers
    // the case where there is none.
    element->_metadata.clear();
    if (const Json::Value* metadata = FindOfType(json, "metadata", Json::objectValue))
        ReadMembers(*metadata, element->_metadata,
                    [this](const Json::Value& entry) { return metadataFromJson(entry); });
}

void JsonConverter::valueFromJson(const Json::Value& json, Value* element) const {
    entityFromJson(json, element);
    // The type comes first because Data chooses its holder by it: the text "12" becomes the number
    // 12 for NUMBER and stays text for STRING. Without a type the default value and the enums are
    // passed over, and the element keeps what it had.
    if (const Json::Value* type = FindOfType(json, "type", Json::stringValue)) {
        element->_dataType = dataTypeFromString(type->asString());
        // Only a text counts, which is the form valueToJson writes; "defaultValue": 12 is ignored.
        if (const Json::Value* text = FindOfType(json, "defaultValue", Json::stringValue))
            element->_defaultValue = Data(element->_dataType, text->asString());
        if (element->_dataType == ENUM) {
            element->_enums.clear();
            if (const Json::Value* enums = FindOfType(json, "enums", Json::arrayValue))
                ReadTexts(*enums, [element](std::string text) {
                    element->_enums.push_back(std::move(text));
                });
        }
    }
    element->_units = readString(json, "units", kEmpty);
    element->_format = readString(json, "format", kEmpty);
    element->_min = readNumber(json, "min", kReadMin);
    element->_max = readNumber(json, "max", kReadMax);
}

void JsonConverter::argumentFromJson(const Json::Value& json, Argument* element) const {
    valueFromJson(json, element);
}

// A map whose group is missing, or is not a JSON object, stays as it was. That leaves it as
// constructed for the callers here, which all pass a newly made element.
void JsonConverter::objectFromJson(const Json::Value& json, Object* element) const {
    entityFromJson(json, element);
    if (const Json::Value* group = FindOfType(json, "commands", Json::objectValue))
        ReadMembers(*group, element->_commands,
                    [this](const Json::Value& member) { return commandFromJson(member); });
    if (const Json::Value* group = FindOfType(json, "parameters", Json::objectValue))
        ReadMembers(*group, element->_parameters,
                    [this](const Json::Value& member) { return parameterFromJson(member); });
    if (const Json::Value* group = FindOfType(json, "arrays", Json::objectValue))
        ReadMembers(*group, element->_arrays,
                    [this](const Json::Value& member) { return arrayFromJson(member); });
    if (const Json::Value* group = FindOfType(json, "events", Json::objectValue))
        ReadMembers(*group, element->_events,
                    [this](const Json::Value& member) { return eventFromJson(member); });
    if (const Json::Value* group = FindOfType(json, "configuration", Json::objectValue))
        ReadMembers(*group, element->_configuration,
                    [this](const Json::Value& member) { return configurationFromJson(member); });
    // Child objects are read by a loop of their own because each also takes its member name as
    // _key, unless it already has one. The recursion ends at an object without an objects or
    // arrays group.
    if (const Json::Value* group = FindOfType(json, "objects", Json::objectValue)) {
        element->_objects.clear();
        for (auto member = group->begin(); member != group->end(); ++member) {
            std::unique_ptr<Object> child = objectFromJson(*member);
            if (child->_key.empty()) child->_key = member.name();
            element->_objects[member.name()] = std::move(child);
        }
    }
}

std::unique_ptr<Base> JsonConverter::baseFromJson(const Json::Value& json) const {
    auto element = std::make_unique<Base>();
    baseFromJson(json, element.get());
    return element;
}

std::unique_ptr<Metadata> JsonConverter::metadataFromJson(const Json::Value& json) const {
    auto element = std::make_unique<Metadata>();
    // The short form of metadataToJson: the text is the value, and the other fields stay as
    // constructed.
    if (json.isString()) {
        element->_dataType = STRING;
        element->_value = Data(STRING, json.asString());
        return element;
    }
    // Anything but a text arrives here. An object is read field by field, null gives an empty
    // description, and a number or an array makes the JSON library throw.
    baseFromJson(json, element.get());
    const Json::Value* type = FindOfType(json, "type", Json::stringValue);
    // Must be set before the value, whose text is parsed by it.
    element->_dataType = type != nullptr ? dataTypeFromString(type->asString()) : STRING;
    if (const Json::Value* text = FindOfType(json, "value", Json::stringValue))
        element->_value = Data(element->_dataType, text->asString());
    element->_units = readString(json, "units", kEmpty);
    element->_format = readString(json, "format", kEmpty);
    return element;
}

std::unique_ptr<Entity> JsonConverter::entityFromJson(const Json::Value& json) const {
    auto element = std::make_unique<Entity>();
    entityFromJson(json, element.get());
    return element;
}

std::unique_ptr<Value> JsonConverter::valueFromJson(const Json::Value& json) const {
    auto element = std::make_unique<Value>();
    valueFromJson(json, element.get());
    return element;
}

std::unique_ptr<Configuration> JsonConverter::configurationFromJson(const Json::Value& json) const {
    auto element = std::make_unique<Configuration>();
    valueFromJson(json, element.get());
    return element;
}

std::unique_ptr<Parameter> JsonConverter::parameterFromJson(const Json::Value& json) const {
    auto element = std::make_unique<Parameter>();
    valueFromJson(json, element.get());
    // The names are only ORed in, so the start must be 0. A name listed twice has no further
    // effect.
    element->_flags = 0;
    if (const Json::Value* flags = FindOfType(json, "flags", Json::arrayValue))
        ReadTexts(*flags, [this, &element](const std::string& name) {
            element->_flags |= flagsFromString(name);
        });
    return element;
}

std::unique_ptr<Argument> JsonConverter::argumentFromJson(const Json::Value& json) const {
    auto element = std::make_unique<Argument>();
    argumentFromJson(json, element.get());
    return element;
}

std::unique_ptr<EventArgument> JsonConverter::eventArgumentFromJson(const Json::Value& json) const {
    auto element = std::make_unique<EventArgument>();
    argumentFromJson(json, element.get());
    return element;
}

std::unique_ptr<CommandArgument> JsonConverter::commandArgumentFromJson(
    const Json::Value& json) const {
    auto element = std::make_unique<CommandArgument>();
    argumentFromJson(json, element.get());
    // A missing ordinal reads as -1, the very value commandArgumentToJson leaves out, so both
    // directions agree.
    element->_ordinal = readInteger(json, "ordinal", kNoOrdinal);
    element->_optional = readBoolean(json, "optional", false);
    return element;
}

std::unique_ptr<Event> JsonConverter::eventFromJson(const Json::Value& json) const {
    auto element = std::make_unique<Event>();
    entityFromJson(json, element.get());
    // Leaves no arguments when the JSON has no arguments object; ReadMembers would not run then.
    element->_arguments.clear();
    if (const Json::Value* arguments = FindOfType(json, "arguments", Json::objectValue))
        ReadMembers(*arguments, element->_arguments,
                    [this](const Json::Value& member) { return eventArgumentFromJson(member); });
    return element;
}

std::unique_ptr<Command> JsonConverter::commandFromJson(const Json::Value& json) const {
    auto element = std::make_unique<Command>();
    entityFromJson(json, element.get());
    element->_arguments.clear();
    if (const Json::Value* arguments = FindOfType(json, "arguments", Json::objectValue))
        ReadMembers(*arguments, element->_arguments,
                    [this](const Json::Value& member) { return commandArgumentFromJson(member); });
    return element;
}

std::unique_ptr<Object> JsonConverter::objectFromJson(const Json::Value& json) const {
    auto element = std::make_unique<Object>();
    objectFromJson(json, element.get());
    return element;
}

std::unique_ptr<Array> JsonConverter::arrayFromJson(const Json::Value& json) const {
    auto element = std::make_unique<Array>();
    const Json::Value* items = FindOfType(json, "elements", Json::arrayValue);
    // The result is an Array without elements and not null, so callers can store it like any
    // other.
    if (items == nullptr) return element;
    element->_elements.reserve(items->size());
    for (Json::ArrayIndex position = 0; position < items->size(); ++position) {
        const Json::Value& item = (*items)[position];
        auto arrayElement = std::make_unique<ArrayElement>();
        // An item without an index takes its position, so the third one gets 2. Given indexes are
        // not compared, so they may repeat or leave gaps, and the elements keep the order of the
        // JSON.
        arrayElement->_index = SaturatingTruncate<int32_t>(readNumber(item, "index", position));
        // An element is filled as an object, so it can hold parameters, child objects and further
        // arrays.
        objectFromJson(item, arrayElement.get());
        element->_elements.push_back(std::move(arrayElement));
    }
    return element;
}

std::unique_ptr<Driver> JsonConverter::driverFromJson(const Json::Value& json) const {
    auto element = std::make_unique<Driver>();
    // Reads the whole tree below the driver; the driver's own fields follow from the same JSON
    // object.
    objectFromJson(json, element.get());
    element->_manufacturer = readString(json, "manufacturer", kEmpty);
    element->_version = readString(json, "version", kEmpty);
    // The models go into a vector, so they keep their JSON order and their duplicates.
    element->_models.clear();
    if (const Json::Value* models = FindOfType(json, "models", Json::arrayValue))
        ReadTexts(*models,
                  [&element](std::string text) { element->_models.push_back(std::move(text)); });
    return element;
}

}  // namespace Descriptor
}  // namespace Tarvinox
