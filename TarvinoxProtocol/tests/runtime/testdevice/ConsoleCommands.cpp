/*
 * Offers each line to the features in the order they were added and stops at the first that takes
 * it.
 */
#include "ConsoleCommands.h"

#include <ostream>
#include <utility>

namespace testdevice {

ConsoleCommands::ConsoleCommands(std::ostream& out) : _out(out) {}

bool ConsoleCommands::Handle(const std::string& line) {
    // Only the end is trimmed: "exit \r" becomes "exit", while " exit" keeps its blank and does
    // not end the program.
    const std::size_t end = line.find_last_not_of(" \t\r");
    const std::string command = end == std::string::npos ? std::string() : line.substr(0, end + 1);
    if (command == "exit") return false;
    if (command.empty()) return true;
    for (const auto& lines : _features) {
        if (lines(command)) return true;
    }
    _out << "unknown command: " << command << std::endl;
    return true;
}

void ConsoleCommands::AddLines(std::function<bool(const std::string&)> lines) {
    _features.push_back(std::move(lines));
}

}  // namespace testdevice
