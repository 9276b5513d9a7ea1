#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace testdevice {

/// The lines the test device reads on its standard input. Commands that reach the
/// library run on its IO thread through the driver's Post.
class ConsoleCommands {
public:
    /// `out` takes the answers.
    explicit ConsoleCommands(std::ostream& out);

    /// Carries out one line; false for "exit", which ends the program.
    bool Handle(const std::string& line);
    /// Adds the lines of one feature: `lines` gets each line, trailing blanks removed, and
    /// returns true when it was one of them.
    void AddLines(std::function<bool(const std::string&)> lines);

private:
    std::ostream& _out;
    std::vector<std::function<bool(const std::string&)>> _features;
};

}  // namespace testdevice
