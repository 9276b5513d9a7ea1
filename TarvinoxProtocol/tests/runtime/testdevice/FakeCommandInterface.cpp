#include "FakeCommandInterface.h"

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
        const char* value = parameter.ParameterValue(0);
        record += std::string(" \"") + (value != nullptr ? value : "") + "\"";
    }
    _out << record << std::endl;
    const char* first = parameters.size() > 1 ? parameters[1].ParameterValue(0) : nullptr;
    if (first != nullptr && std::string(first) == "throw") throw std::runtime_error("boom");
    return true;
}

std::string FakeCommandInterface::Key(const char*, const char*) const {
    return std::string();
}

}  // namespace testdevice
