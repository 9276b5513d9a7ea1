#pragma once

#include <json/value.h>
#include <memory>
#include <string>

#include "DescriptorArrayElement.h"
#include "DescriptorDataType.h"
#include "DescriptorDriver.h"
#include "DescriptorJsonException.h"
#include "DescriptorObject.h"
#include "DescriptorType.h"

namespace Tarvinox {
namespace Descriptor {

class JsonTypeConverter;
class JsonFlagsConverter;
class JsonDataTypeConverter;

/// Reads descriptor documents into element trees and writes trees back.
///
/// Readers: a key whose value is absent or null takes the reader's fallback; a structured
/// key ("tags", "metadata", "arguments", the groups of an object, ...) of another JSON
/// type counts as absent. Data type and flag names must be known (any letter case), else
/// JsonException. Elements must be JSON objects or null (a metadata entry may also be a
/// string): scalars of the wrong type and elements of another type make the JSON library
/// throw its Json::LogicError, which passes through. A make form that fails frees what it
/// built; a fill form leaves the element partly filled.
///
/// Writers add the element's keys to a JSON object (or null) and skip scalars equal to
/// their fallback and empty groups; names are written in upper case. A writer fails with
/// JsonException only for a data type or flag bit that has no name.
///
/// The converter has no state; any instance serves, from any thread.
class JsonConverter {
public:
    // Name conversions.
    Type typeFromString(const std::string& name) const;
    std::string typeToString(Type type) const;
    /// The value of one flag name.
    unsigned flagsFromString(const std::string& name) const;
    /// The name of a value with exactly one known bit.
    std::string flagsToString(unsigned value) const;
    DataType dataTypeFromString(const std::string& name) const;
    std::string dataTypeToString(DataType type) const;

    // Scalar reads: the member's value converted, or `fallback` when absent or null.
    std::string readString(const Json::Value& json, const std::string& key,
                           const std::string& fallback) const;
    double readNumber(const Json::Value& json, const std::string& key, double fallback) const;
    int readInteger(const Json::Value& json, const std::string& key, int fallback) const;
    bool readBoolean(const Json::Value& json, const std::string& key, bool fallback) const;

    // Scalar writes: set the member unless `value` equals `fallback`.
    void writeString(Json::Value& json, const std::string& key, const std::string& value,
                     const std::string& fallback) const;
    void writeNumber(Json::Value& json, const std::string& key, double value,
                     double fallback) const;
    void writeInteger(Json::Value& json, const std::string& key, int value, int fallback) const;
    void writeBoolean(Json::Value& json, const std::string& key, bool value, bool fallback) const;

    // Writers.
    void baseToJson(Json::Value& json, const Base* element) const;
    void metadataToJson(Json::Value& json, const Metadata* element) const;
    void entityToJson(Json::Value& json, const Entity* element) const;
    void valueToJson(Json::Value& json, const Value* element) const;
    void configurationToJson(Json::Value& json, const Configuration* element) const;
    void argumentToJson(Json::Value& json, const Argument* element) const;
    void eventArgumentToJson(Json::Value& json, const EventArgument* element) const;
    void parameterToJson(Json::Value& json, const Parameter* element) const;
    void commandArgumentToJson(Json::Value& json, const CommandArgument* element) const;
    void commandToJson(Json::Value& json, const Command* element) const;
    void eventToJson(Json::Value& json, const Event* element) const;
    void objectToJson(Json::Value& json, const Object* element) const;
    void arrayToJson(Json::Value& json, const Array* element) const;
    void driverToJson(Json::Value& json, const Driver* element) const;

    // Fill forms: read the keys of one class and its bases into `element`.
    void baseFromJson(const Json::Value& json, Base* element) const;
    void entityFromJson(const Json::Value& json, Entity* element) const;
    void valueFromJson(const Json::Value& json, Value* element) const;
    void argumentFromJson(const Json::Value& json, Argument* element) const;
    void objectFromJson(const Json::Value& json, Object* element) const;

    // Make forms: a new element read from `json`.
    std::unique_ptr<Base> baseFromJson(const Json::Value& json) const;
    std::unique_ptr<Metadata> metadataFromJson(const Json::Value& json) const;
    std::unique_ptr<Entity> entityFromJson(const Json::Value& json) const;
    std::unique_ptr<Value> valueFromJson(const Json::Value& json) const;
    std::unique_ptr<Configuration> configurationFromJson(const Json::Value& json) const;
    std::unique_ptr<Parameter> parameterFromJson(const Json::Value& json) const;
    std::unique_ptr<Argument> argumentFromJson(const Json::Value& json) const;
    std::unique_ptr<EventArgument> eventArgumentFromJson(const Json::Value& json) const;
    std::unique_ptr<CommandArgument> commandArgumentFromJson(const Json::Value& json) const;
    std::unique_ptr<Event> eventFromJson(const Json::Value& json) const;
    std::unique_ptr<Command> commandFromJson(const Json::Value& json) const;
    /// Child objects are keyed by their member name (_key); the root keeps an empty key.
    std::unique_ptr<Object> objectFromJson(const Json::Value& json) const;
    /// Each element's index is its "index" (truncated, clamped to 32 bits) or, without
    /// one, its position; "size" is not read.
    std::unique_ptr<Array> arrayFromJson(const Json::Value& json) const;
    std::unique_ptr<Driver> driverFromJson(const Json::Value& json) const;

private:
    static const JsonTypeConverter _typeConverter;
    static const JsonFlagsConverter _flagsConverter;
    static const JsonDataTypeConverter _dataTypeConverter;
};

}  // namespace Descriptor
}  // namespace Tarvinox
