// Loads an arbitrary definition into a parameter model, then reads, writes, grows and
// lists arbitrary paths and converts the nodes they name into descriptor trees.
//
// Input: one mode byte (bit 0: case-insensitive model), the definition up to the first
// NUL, then one operation per line: a code letter and its argument.
//   g<path>              get
//   s<path>=<value>      set, unchecked;  S: set with the read-only check
//   a<path>#<index>      AddPath
//   l<path>              GetChildren, getChildren flat and recursive, getType
//   o<path> m<path> p<path> c<path> e<path> r<path> D<path>
//                        read the node as object, metadata entry, parameter, command,
//                        event, array or driver, then write the tree back
//   v<type><text>        a descriptor Data of that type (byte value) from the text
//   w                    stream the document
// Only the model's BadPathException and the converter's JsonException and JSON library
// errors may leave the calls; anything else is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <json/value.h>
#include <memory>
#include <sstream>
#include <string>

#include "BadPathException.h"
#include "DescriptorData.h"
#include "DescriptorJsonConverter.h"
#include "JsonModel.h"
#include "JsonModelCaseInsensitive.h"

namespace {

using namespace Tarvinox;
using namespace Tarvinox::Descriptor;

// Reads a tree with `read`; a tree that reads must also write without failing.
template <typename Element>
void Convert(const Json::Value& node,
             std::unique_ptr<Element> (JsonConverter::*read)(const Json::Value&) const,
             void (JsonConverter::*write)(Json::Value&, const Element*) const) {
    const JsonConverter converter;
    std::unique_ptr<Element> element;
    try {
        element = (converter.*read)(node);
    } catch (const JsonException&) {
        return;
    } catch (const Json::LogicError&) {
        return;
    }
    Json::Value written;
    (converter.*write)(written, element.get());
}

void Describe(char code, const Json::Value& node) {
    using C = JsonConverter;
    switch (code) {
    case 'o': Convert<Object>(node, &C::objectFromJson, &C::objectToJson); break;
    case 'm': Convert<Metadata>(node, &C::metadataFromJson, &C::metadataToJson); break;
    case 'p': Convert<Parameter>(node, &C::parameterFromJson, &C::parameterToJson); break;
    case 'c': Convert<Command>(node, &C::commandFromJson, &C::commandToJson); break;
    case 'e': Convert<Event>(node, &C::eventFromJson, &C::eventToJson); break;
    case 'r': Convert<Array>(node, &C::arrayFromJson, &C::arrayToJson); break;
    case 'D': Convert<Driver>(node, &C::driverFromJson, &C::driverToJson); break;
    default: break;
    }
}

void MakeData(const std::string& argument) {
    if (argument.empty()) return;
    const auto type = static_cast<DataType>(static_cast<unsigned char>(argument[0]) % 13);
    const std::string text = argument.substr(1);
    Data data(type, text);
    data.fromString(text);
    Data copy(data);
    copy = data;
    (void)copy.toString();
    (void)copy.getNumber();
    (void)copy.getDecimal();
    (void)copy.getBoolean();
    (void)copy.getDateTime();
    Data fromNumber(type, std::strtod(text.c_str(), nullptr));
    (void)fromNumber.toString();
}

void Run(JsonModel& model, char code, const std::string& argument) {
    switch (code) {
    case 'g': (void)model.get(argument); break;
    case 's':
    case 'S': {
        const std::string::size_type equals = argument.find('=');
        const std::string path = argument.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : argument.substr(equals + 1);
        model.set(path, value, nullptr, code == 'S');
        break;
    }
    case 'a': {
        const std::string::size_type hash = argument.rfind('#');
        const int index = hash == std::string::npos ? 0 : std::atoi(argument.c_str() + hash + 1);
        (void)model.AddPath(argument.substr(0, hash), index);
        break;
    }
    case 'l':
        (void)model.GetChildren(argument);
        (void)model.getChildren(argument, false);
        (void)model.getChildren(argument, true);
        (void)model.getType(argument);
        break;
    case 'v': MakeData(argument); break;
    case 'w': {
        std::ostringstream out;
        model.stream(out);
        break;
    }
    default: Describe(code, model.valueForPath(argument)); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool caseInsensitive = (data[0] & 1) != 0;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string::size_type end = input.find('\0');
    const std::string definition = input.substr(0, end);
    std::unique_ptr<JsonModel> model;
    if (caseInsensitive)
        model = std::make_unique<JsonModelCaseInsensitive>(definition);
    else
        model = std::make_unique<JsonModel>(definition);
    int notified = 0;
    model->setValueChangedCallback(
        [&notified](const char*, const char*, const char*, bool) { ++notified; });

    std::istringstream operations(end == std::string::npos ? "" : input.substr(end + 1));
    std::string line;
    while (std::getline(operations, line)) {
        if (line.empty()) continue;
        try {
            Run(*model, line[0], line.substr(1));
        } catch (const BadPathException&) {
        }
    }
    return 0;
}
