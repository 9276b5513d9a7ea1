// The device's minimal console, command interface and controller set-up: "exit" and
// "quit" end the program and any other console line is refused; store and recall
// requests and firmware update mode are refused; the device adds no message handlers and
// has no controller devices.
#include "Galvesk.h"
#include "TarvinoxLog.h"
#include "TarvinoxStatus.h"

namespace {

/// `text` without leading and trailing white space.
std::string Trimmed(const std::string& text) {
    const char* const space = " \t\r\n\f\v";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace

bool Galvesk::ProcessCommand(std::string& line) {
    const std::string command = Trimmed(line);
    const std::string word = command.substr(0, command.find(' '));
    if (word.empty()) return true;
    if (word == "exit" || word == "quit") return false;
    LogWithDetail(_log, TarvinoxLog::kError, "TQ8414E Command not recognized or invalid argument", command.c_str());
    return true;
}

void Galvesk::AddMessageHandlers() {}

int Galvesk::InitializeControllerDevices() { return kTarvinoxSuccess; }

bool Galvesk::Execute(const char* path, const std::string&, const std::vector<std::string>&, std::string& reply) {
    reply = path == nullptr ? "ERROR: Wrong Path name/path name empty !! " : "ERROR: Wrong command !! ";
    return false;
}

bool Galvesk::EnterFirmwareUpdateMode(std::string& error, std::string) {
    error = "Firmware update is not available";
    return false;
}
