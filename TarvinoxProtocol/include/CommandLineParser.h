#pragma once

#include <string>

#include "MachineParser.h"

namespace Tarvinox {

/// The plain splitting rule over console input, after typed backspaces are applied.
class CommandLineParser : public MachineParser {
public:
    bool WantsPreprocessing() const override { return true; }
    /// ProcessBackspace(line).
    std::string PreprocessingHook(const std::string& line) const override;

    /// The line with every backspace (8) removing the character before it; a backspace
    /// with nothing before it is dropped.
    static std::string ProcessBackspace(const std::string& line);
};

}  // namespace Tarvinox
