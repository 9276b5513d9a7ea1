/*
 * Writes each call to the output before deciding its outcome, so a call that ends in the exception
 * is recorded as well.
 */
#include "FakeCommandInterface.h"

#include <cctype>
#include <ostream>
#include <stdexcept>

namespace testdevice {

FakeCommandInterface::FakeCommandInterface(std::ostream& out) : _out(out) {}

std::string FakeCommandInterface::Name() {
    return "TestIf";
}

std::string FakeCommandInterface::Version() {
    return "1";
}

bool FakeCommandInterface::ExecuteCommand(const std::vector<Tarvinox::MessageParameter>& parameters) {
    std::string record = "TestIf received";
    for (const Tarvinox::MessageParameter& parameter : parameters) {
        // A null value is recorded as an empty pair of quotes.
        const char* value = parameter.ParameterValue(0);
        record += std::string(" \"") + (value != nullptr ? value : "") + "\"";
    }
    _out << record << std::endl;
    // The element at index 0 is skipped; with fewer than two parameters the call simply succeeds.
    const char* first = parameters.size() > 1 ? parameters[1].ParameterValue(0) : nullptr;
    if (first != nullptr && std::string(first) == "throw") throw std::runtime_error("boom");
    return true;
}

std::string FakeCommandInterface::Key(const char* interfaceName, const char* interfaceVersion) const {
    std::string key;
    // The cast matters because std::tolower is undefined for negative char values. "TestIf" with
    // "1" gives "testif/1".
    for (const char* c = interfaceName; *c != '\0'; ++c)
        key += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    return key + "/" + interfaceVersion;
}

}  // namespace testdevice
