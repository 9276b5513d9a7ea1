// The device's events: reading the event files into the event store, and the periodic
// step that raises the simulated events.
#include <algorithm>
#include <cctype>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "FileRoot.h"
#include "Galvesk.h"
#include "IEventSubscriptionService.h"
#include "ITarvinoxDriver.h"
#include "ModelText.h"
#include "SettingsVars.h"
#include "TarvinoxStatus.h"

namespace {

/// The value every simulated event is raised with.
const char* const kSimulatedValue = "Running";

/// One event file: the setting naming it, its fields per line, and what is written and
/// recorded when it cannot be opened.
struct EventFile {
    unsigned int setting;
    std::size_t fieldCount;
    int missingNumber;
    const char* missingText;
};

const EventFile kCategoriesFile{kEventCategoryFileSetting, 2, 7200, "TQ7200I Event categories not defined"};
const EventFile kDefinitionsFile{kEventDefinitionFileSetting, 4, 7201, "TQ7201I Event definition not defined"};
const EventFile kSimulationsFile{kEventSimulationFileSetting, 2, 7202, "TQ7202I Event simulation not defined"};

const char* const kWhiteSpace = " \t\r\n\v\f";

std::string Trimmed(const std::string& line) {
    const std::size_t first = line.find_first_not_of(kWhiteSpace);
    if (first == std::string::npos) return std::string();
    return line.substr(first, line.find_last_not_of(kWhiteSpace) - first + 1);
}

/// Every comma ends a field: an empty line is one empty field.
std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t comma = line.find(','); comma != std::string::npos; comma = line.find(',', start)) {
        fields.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

/// A decimal number as std::stoi reads it, kept as unsigned 32 bits. Throws
/// std::invalid_argument or std::out_of_range as std::stoi does.
uint32_t Number(const std::string& field) { return static_cast<uint32_t>(std::stoi(field)); }

/// What the event store holds for one line besides the line's own characters: the entry,
/// its text's allocation and the list's room to grow.
constexpr std::size_t kEntryBytes = 128;

/// Whether the entries of `text`'s lines take at most what a model may take: any peer may
/// put an event file before it asks for a restart.
bool FitsTheStore(const std::string& text) {
    std::size_t weight = 0;
    for (std::size_t start = 0; start < text.size() && weight <= Tarvinox::ModelText::kMaxBytes;) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        weight += kEntryBytes + (end - start);
        start = end + 1;
    }
    return weight <= Tarvinox::ModelText::kMaxBytes;
}

/// Whether std::stoi finds a number at the start of `field`.
bool StartsWithNumber(const std::string& field) {
    std::size_t at = 0;
    while (at < field.size() && std::isspace(static_cast<unsigned char>(field[at]))) ++at;
    if (at < field.size() && (field[at] == '+' || field[at] == '-')) ++at;
    return at < field.size() && std::isdigit(static_cast<unsigned char>(field[at]));
}

/// Reads one event file, named `path` in the settings, `relative` beneath `root` (no link
/// at its name followed, nor one on the way that leads out), line by line. A line with the file's field count goes to `add`;
/// any other line, and one whose numbers do not convert, is written at the warning level
/// and skipped. A file that cannot be opened, or is no regular file, is recorded and
/// reported at the detail level; one whose entries would not fit is left unread, with a
/// warning, as if it were not there.
void ReadEventFile(TarvinoxLoggable& loggable, const std::string& path, const FileRoot& root,
                   const std::string& relative, const EventFile& file,
                   const std::function<void(const std::vector<std::string>&)>& add) {
    std::string text;
    const Tarvinox::ModelText::Status read = Tarvinox::ModelText::ReadWhole(root, relative, text);
    if (read == Tarvinox::ModelText::Status::kMissing) {
        loggable._lastError = file.missingNumber;
        TarvinoxLog::WriteAtLevel(loggable._log, TarvinoxLog::kDetail, file.missingText);
        return;
    }
    if (read == Tarvinox::ModelText::Status::kTooLarge || !FitsTheStore(text)) {
        loggable._lastError = file.missingNumber;
        LogWithDetail(loggable._log, TarvinoxLog::kWarning, "TQ7203W Event file too large, not read", path.c_str());
        return;
    }
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = Trimmed(text.substr(start, end - start));
        start = end + 1;
        const std::vector<std::string> fields = SplitFields(line);
        if (fields.size() == file.fieldCount) {
            try {
                add(fields);
                continue;
            } catch (const std::invalid_argument&) {
            } catch (const std::out_of_range&) {
            }
        }
        TarvinoxLog::WriteAtLevel(loggable._log, TarvinoxLog::kWarning, TarvinoxLog::PeerText(line).c_str());
    }
}

}  // namespace

std::string Galvesk::EventsFolder() {
    return JoinPath(SettingValue(kDeviceRootSetting), SettingValue(kEventPathSetting));
}

int Galvesk::InitializeDeviceEventCategories() {
    const Rooted place = Beneath(EventsFolder(), SettingValue(kCategoriesFile.setting));
    ReadEventFile(*this, JoinPath(EventsFolder(), SettingValue(kCategoriesFile.setting)), place.root, place.path, kCategoriesFile,
                  [this](const std::vector<std::string>& fields) {
                      _eventStore.AddCategory(Number(fields[0]), fields[1]);
                  });
    return kTarvinoxSuccess;
}

int Galvesk::InitializeDeviceEventDescriptors() {
    const Rooted place = Beneath(EventsFolder(), SettingValue(kDefinitionsFile.setting));
    ReadEventFile(*this, JoinPath(EventsFolder(), SettingValue(kDefinitionsFile.setting)), place.root, place.path, kDefinitionsFile,
                  [this](const std::vector<std::string>& fields) {
                      _eventStore.AddDescriptor(Number(fields[0]), Number(fields[1]), Number(fields[2]), fields[3]);
                  });
    return kTarvinoxSuccess;
}

int Galvesk::InitializeDeviceEventSimulations() {
    const Rooted place = Beneath(EventsFolder(), SettingValue(kSimulationsFile.setting));
    ReadEventFile(*this, JoinPath(EventsFolder(), SettingValue(kSimulationsFile.setting)), place.root, place.path, kSimulationsFile,
                  [this](const std::vector<std::string>& fields) {
                      const uint32_t interval = Number(fields[0]);
                      // A field that starts with a number is the numeric value; any other
                      // field, blanks and digits inside it included, is the event path.
                      if (StartsWithNumber(fields[1]))
                          _eventStore.AddSimulation(interval, Number(fields[1]), std::string());
                      else
                          _eventStore.AddSimulation(interval, 0, fields[1]);
                  });
    return kTarvinoxSuccess;
}

int Galvesk::Mainline() {
    if (!_simulationsEnabled || _driver == nullptr) return kTarvinoxSuccess;
    Tarvinox::IEventSubscriptionService* events = _driver->GetEventSubscriptionService();
    if (events == nullptr) return kTarvinoxSuccess;
    const int64_t now = std::time(nullptr);
    for (TarvinoxEventSimulation& simulation : _eventStore.Simulations()) {
        if (simulation.due == 0) {
            simulation.due = now + simulation.interval;
        } else if (now >= simulation.due) {
            if (!simulation.path.empty()) {
                events->AddEvent(simulation.path.c_str());
                events->RaiseEvent(simulation.path.c_str(), kSimulatedValue);
            }
            simulation.due += simulation.interval;
        }
    }
    return kTarvinoxSuccess;
}
