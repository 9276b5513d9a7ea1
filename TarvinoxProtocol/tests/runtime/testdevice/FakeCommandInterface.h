#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "ICommandInterface.h"
#include "IInterfaceKeyProvider.h"

namespace testdevice {

/// The test device's one command interface, "TestIf" version "1", and its key rule (the
/// name in any case, with the version as written). Each call's values go to the output as one line,
/// "TestIf received" followed by the values in double quotes; a call whose first value
/// after the default arguments is "throw" throws std::runtime_error("boom").
class FakeCommandInterface : public Tarvinox::ICommandInterface, public Tarvinox::IInterfaceKeyProvider {
public:
    /// `out` takes the record of every call.
    explicit FakeCommandInterface(std::ostream& out);

    std::string Name() override;
    std::string Version() override;
    bool ExecuteCommand(const std::vector<Tarvinox::MessageParameter>& parameters) override;
    std::string Key(const char* interfaceName, const char* interfaceVersion) const override;

private:
    std::ostream& _out;
};

}  // namespace testdevice
