#pragma once

#include <iosfwd>
#include <string>

namespace testdevice {

/// The lines the test device reads on its standard input. Commands that reach the
/// library run on its IO thread through the driver's Post.
class ConsoleCommands {
public:
    /// `out` takes the answers.
    explicit ConsoleCommands(std::ostream& out);

    /// Carries out one line; false for "exit", which ends the program.
    bool Handle(const std::string& line);

private:
    std::ostream& _out;
};

}  // namespace testdevice
