/*
 * Gathers settings from the environment, a settings file and the command line, stores them by id
 * in the active set and applies them to the log. Initialize fixes the order of the steps, which
 * share the active set, the option bits and the settings file names. Storing and applying are
 * separate: a stored value takes effect once ConfigureSetting runs on it, which for -l and the
 * syslog switch happens before the other sources are read. Init has to clear the option bits
 * before a command line is parsed again.
 */
#include "TarvinoxComponent.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "FileRoot.h"
#include "LogLevels.h"
#include "ModelText.h"
#include "TarvinoxStatus.h"
#include "TextHelpers.h"

namespace {

/// Command-line options of the component: the word, its bit in the set of options seen
/// (none for -g, which may be repeated) and the type of its value.
struct Option {
    const char* word;
    unsigned int bit;
    unsigned int type;
};

// The nonzero bits must differ: two options with the same bit would make the second one look like
// a duplicate of the first in FlagArgVar.
const Option kOptions[] = {
    {"-c", 1, TarvinoxComponent::kCommandType},
    {"-r", 2, TarvinoxComponent::kParametersType},
    {"-l", 16, TarvinoxComponent::kLogLevelId},
    {"-p", 32, TarvinoxComponent::kLogPathId},
    {"-e", 64, TarvinoxComponent::kLogPrefixId},
    {"-u", 128, TarvinoxComponent::kLogSuffixId},
    {"-g", 0, TarvinoxComponent::kConfigFileId},
};

const char* const kFallbackSettingsFile = "Tarvinox.conf";
const char* const kFallbackAlternateFile = "Tarvinox.cfg";
const char* const kDefaultSetName = "default";

void LowerCase(std::string& text) {
    // The cast to unsigned char matters, since std::tolower is undefined for a negative char value
    // other than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
}

}  // namespace

TarvinoxComponent::TarvinoxComponent() : _options(0) {}

void TarvinoxComponent::GetRegistryVars() {}

void TarvinoxComponent::GetEnvVars() {
    GetEnvVar("TarvinoxComponent_LogLevel", "log-level");
    GetEnvVar("TarvinoxComponent_LogPath", "log-path");
    GetEnvVar("TarvinoxComponent_LogPrefix", "log-prefix");
    GetEnvVar("TarvinoxComponent_LogSuffix", "log-suffix");
}

// Takes one word outside an open quote: a listed option closes the value before it, and another
// word joins the pending value.
int TarvinoxComponent::FlagArgVars(TarvinoxArg& arg, std::string word) {
    for (const Option& option : kOptions) {
        if (word == option.word) return FlagArgVar(option.bit, option.type, arg);
    }
    // An unlisted word with a leading dash is an error, except while -r collects: "-r -x 5" gives
    // the parameters "-x 5". A listed option ends the -r value all the same.
    if (!word.empty() && word[0] == '-' && !arg._quoted && arg._type != kParametersType) {
        _lastError = kArgumentInvalid;
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError, "TQ0033E Function argument invalid");
        return kTarvinoxFailure;
    }
    arg.Append(word);
    return kTarvinoxSuccess;
}

// Files a finished value by its option; the log settings are only stored here and take effect
// later in ConfigureSettings.
int TarvinoxComponent::StoreArgs(TarvinoxArg& arg) {
    switch (arg._type) {
    case kCommandType:
        _command = arg._text;
        break;
    case kParametersType:
        _parameters = arg._text;
        break;
    case kLogLevelId:
        SetSettingsVar("log-level", arg._text);
        break;
    case kLogPathId:
        SetSettingsVar("log-path", arg._text);
        break;
    case kLogPrefixId:
        SetSettingsVar("log-prefix", arg._text);
        break;
    case kLogSuffixId:
        SetSettingsVar("log-suffix", arg._text);
        break;
    default:
        // -g: the early pass has already chosen the settings file with this value.
        break;
    }
    return kTarvinoxSuccess;
}

void TarvinoxComponent::SetDefaultVars() {
    SetDefaultVar(kLogLevelId, "log-level", "info");
    SetDefaultVar(kLogPrefixId, "log-prefix", "Galvesk");
    SetDefaultVar(kLogSuffixId, "log-suffix", "log");
}

int TarvinoxComponent::ConfigureSetting(unsigned int id, std::string& value) {
    const char* confirmation = nullptr;
    switch (id) {
    case kConfigFileId:
        _settingsFile = value;
        confirmation = "TQD030I config-file set to";
        break;
    case kLogLevelId: {
        // This changes the caller's string, so the lookup and the messages see the lower-case
        // form: "Debug" becomes "debug".
        LowerCase(value);
        const auto level = g_LogLevels.find(value);
        // An unknown name leaves the current level in force.
        if (level == g_LogLevels.end()) {
            LogWithDetail(_log, TarvinoxLog::kError, "TQD030E Invalid log-level", value.c_str());
            return kTarvinoxFailure;
        }
        _log->_level = level->second;
        // Confirmed whatever the new level, so the log shows why it went quiet.
        _log->WriteLine(TarvinoxLog::kInfo, "TQD030I log-level set to (" + value + ")");
        return kTarvinoxSuccess;
    }
    case kSyslogSupportId: {
        bool on = false;
        if (!EvaluateBooleanSetting(value, on)) return kTarvinoxFailure;
        SetSyslogSupport(on);
        return kTarvinoxSuccess;
    }
    case kLogPathId:
        _log->_directory = value;
        confirmation = "TQD030I log-path set to";
        break;
    case kLogPrefixId:
        _log->_prefix = value;
        confirmation = "TQD030I log-prefix set to";
        break;
    case kLogSuffixId:
        _log->_suffix = value;
        confirmation = "TQD030I log-suffix set to";
        break;
    // Ids without a case count as success, with nothing applied.
    default:
        return kTarvinoxSuccess;
    }
    LogWithDetail(_log, TarvinoxLog::kInfo, confirmation, value.c_str());
    return kTarvinoxSuccess;
}

void TarvinoxComponent::ConfigureSettings() {
    // The config file and the syslog switch are left out because GetConfigVars and GetConfigSyslog
    // have applied them by now.
    for (unsigned int id : {kLogLevelId, kLogPathId, kLogPrefixId, kLogSuffixId}) ConfigureStoredSetting(id);
}

int TarvinoxComponent::Initialize(int argc, char** argv) {
    // StoreVar needs an active set, so one is added before the first source is read.
    _config.AddSettingsSet(kDefaultSetName);
    // Applied ahead of everything else so that the messages of the following steps already obey
    // the level asked for.
    GetEarlyArg(argc, argv, "-l", "log-level", kLogLevelId);
    GetConfigSyslog();
    GetRegistryVars();
    GetEnvVars();
    GetConfigVars(argc, argv);
    // The command line is parsed after the file although -l and -g were picked out earlier: the
    // full pass stores -l again, after the file's value, and checks the words.
    if (GetArgVars(argc, argv) == kTarvinoxFailure) return kTarvinoxFailure;
    // Defaults come last because SetDefaultVar fills only the ids for which no source has left a
    // value.
    SetDefaultVars();
    ConfigureSettings();
    return kTarvinoxSuccess;
}

unsigned int TarvinoxComponent::SetSettingsVar(const char* name, const std::string& value) {
    unsigned int id = 0;
    CheckVarName(name, &id);
    // The id stays 0 when the name is not recognised; nothing is stored then, and the caller gets
    // the 0.
    if (id != 0) StoreVar(id, value);
    return id;
}

void TarvinoxComponent::StoreVar(unsigned int id, const std::string& value) {
    TarvinoxConfig::Set* active = _config.ActiveSet();
    if (active == nullptr) {
        _lastError = kSettingsNotFound;
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError, "TQ0034E Settings not found");
        return;
    }
    TarvinoxConfig::SetVar(*active, id, value);
}

int TarvinoxComponent::GetSettingsVar(unsigned int id, std::string& out) {
    return _config.GetSettingsVar(id, out);
}

void TarvinoxComponent::Configure() {
    ConfigureSettings();
}

void TarvinoxComponent::Init() {
    _options = 0;
}

void TarvinoxComponent::Reset() {
    Init();
    _command.clear();
    _parameters.clear();
    _settingsFile.clear();
}

// Returns 1 when the word was understood and 0 when not; the answer itself is in flag, which keeps
// its old value after a bad word.
int TarvinoxComponent::EvaluateBooleanSetting(std::string& value, bool& flag) {
    LowerCase(value);
    if (value == "yes" || value == "true" || value == "on") {
        flag = true;
        return 1;
    }
    if (value == "no" || value == "false" || value == "off") {
        flag = false;
        return 1;
    }
    TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError,
                              "TQD035E Setting value must be 'yes', 'true', 'on' or 'no', 'false', 'off'");
    return 0;
}

int TarvinoxComponent::FlagArgVar(unsigned int bit, unsigned int type, TarvinoxArg& arg) {
    // The bit 0 of -g never matches, so that option may be repeated.
    if ((_options & bit) != 0) {
        _lastError = kArgumentDuplicated;
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kWarning, "TQ0020E Program argument duplicated");
        return kTarvinoxFailure;
    }
    if (arg._type != TarvinoxArg::kNone || !arg._text.empty()) {
        // Words before the first option are the command.
        if (arg._type == TarvinoxArg::kNone) arg._type = kCommandType;
        // The previous value has to be stored before Reset below empties it. With "start now -l
        // debug", the arrival of -l stores "start now" as the command, and "debug" is collected
        // next.
        if (StoreArg(arg) == kTarvinoxFailure) return kTarvinoxFailure;
    }
    _options |= bit;
    arg.Reset();
    arg._type = type;
    return kTarvinoxSuccess;
}

void TarvinoxComponent::SetDefaultVar(unsigned int id, const char* name, const char* value) {
    std::string stored;
    // A result of 0 means that no value is stored under the id.
    if (GetSettingsVar(id, stored) == 0) SetSettingsVar(name, value);
}

void TarvinoxComponent::GetEnvVar(const char* variable, const char* name) {
    const char* value = std::getenv(variable);
    if (value != nullptr) SetSettingsVar(name, value);
}

void TarvinoxComponent::GetRegistryVar(const char*, const char*) {}

void TarvinoxComponent::ConfigureStoredSetting(unsigned int id) {
    std::string value;
    if (GetSettingsVar(id, value) != 0) ConfigureSetting(id, value);
}

int TarvinoxComponent::StoreArg(TarvinoxArg& arg) {
    // An option followed directly by another option, or by the end of the line, ends here: "-p -l
    // info" fails when -l arrives.
    if (arg._text.empty()) {
        _lastError = kArgumentNull;
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError, "TQ0032E Function argument is null");
        return kTarvinoxFailure;
    }
    return StoreArgs(arg);
}

int TarvinoxComponent::GetArgVars(int argc, char** argv) {
    int first = 1;
    // A leading "service" word is skipped, so it does not become part of the command.
    if (argc > 1 && std::strcmp(argv[1], "service") == 0) first = 2;
    TarvinoxArg arg;
    for (int i = first; i < argc; ++i) {
        const std::string word = argv[i];
        const bool closesQuote = !word.empty() && word.back() == '"';
        // Inside an open quote words are taken as they are, so "-p "a -l b"" passed as separate
        // words keeps -l in the value instead of starting an option.
        if (arg._quoted) {
            arg.Append(word);
            if (closesQuote) arg._quoted = false;
            continue;
        }
        // A quoted value may span words; one that also ends in a quote is complete.
        if (!word.empty() && word.front() == '"') arg._quoted = !(word.size() > 1 && closesQuote);
        if (FlagArgVars(arg, word) == kTarvinoxFailure) return kTarvinoxFailure;
    }
    // Without an option the collected words are the command; with no words either, there is
    // nothing to store, and that is no error.
    if (arg._type == TarvinoxArg::kNone) {
        if (arg._text.empty()) return kTarvinoxSuccess;
        arg._type = kCommandType;
    }
    // The last value has no following option to close it, so it is stored here.
    return StoreArg(arg) == kTarvinoxFailure ? kTarvinoxFailure : kTarvinoxSuccess;
}

void TarvinoxComponent::GetEarlyArg(int argc, char** argv, const char* option, const char* name,
                                    unsigned int id) {
    // Looks for one option ahead of the full parse and both stores and applies its value. The scan
    // goes on after a match, so with "-g a.conf -g b.conf" the second file is the one in force.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], option) != 0) continue;
        // Only a warning here; the full parse later fails on the empty value.
        if (i + 1 >= argc) {
            TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kWarning, "TQ0021E Program argument value not specified");
            return;
        }
        // Advancing i makes the next word the value even if it looks like an option, and keeps it
        // from being matched itself. Only this one word is taken, while GetArgVars joins several.
        std::string value = argv[++i];
        SetSettingsVar(name, value);
        ConfigureSetting(id, value);
    }
}

int TarvinoxComponent::OpenSettingsFile(std::istringstream& file) {
    // A name already set, by -g or by an earlier call, wins over the component's default, and that
    // over the fallback. The chosen name is kept, so later calls and messages use it.
    if (_settingsFile.empty())
        _settingsFile = _defaultSettingsFile.empty() ? kFallbackSettingsFile : _defaultSettingsFile;
    if (_alternateSettingsFile.empty())
        _alternateSettingsFile = _defaultAlternateFile.empty() ? kFallbackAlternateFile : _defaultAlternateFile;
    // Read without waiting on a FIFO, and only up to a bound: a file that is no regular
    // file, or too large, is passed over as one that is not there. One in the working
    // directory, where peers put files, is read beneath it (a link at its name, or one on
    // the way that leads out, is not followed), and its paths stay inside; one the
    // operator named outside it is the operator's, read by its name, paths and all.
    const std::string* const names[] = {&_settingsFile, &_alternateSettingsFile};
    _operatorsSettingsFile = false;
    for (int which = 0; which < 2; ++which) {
        std::string text;
        // An empty result means the file lies outside the working directory; it is then read by
        // its plain name and marks the settings as the operator's, which lifts the path check in
        // ParseVariableLine.
        const std::optional<std::string> inside = InWorkingDirectory(*names[which]);
        const Tarvinox::ModelText::Status read = inside
                                                     ? Tarvinox::ModelText::ReadWhole(FileRoot("."), *inside, text)
                                                     : Tarvinox::ModelText::ReadWhole(*names[which], text);
        if (read == Tarvinox::ModelText::Status::kTooLarge)
            LogWithDetail(_log, TarvinoxLog::kWarning, "TQ1705W Configuration file too large, not read",
                          names[which]->c_str());
        if (read != Tarvinox::ModelText::Status::kRead) continue;
        _operatorsSettingsFile = !inside;
        file.str(text);
        // 1 stands for the main file and 2 for the alternate; GetConfigVars tells them apart by
        // this number.
        return which + 1;
    }
    return 0;
}

void TarvinoxComponent::GetConfigSyslog() {
    std::istringstream file;
    if (OpenSettingsFile(file) == 0) return;
    std::string line;
    while (std::getline(file, line)) {
        // The other lines are left for GetConfigVars, which reads the file again from the start.
        if (line.find("syslogsupport") == std::string::npos) continue;
        ParseConfigLine(line);
        ConfigureStoredSetting(kSyslogSupportId);
    }
}

int TarvinoxComponent::GetConfigVars(int argc, char** argv) {
    GetEarlyArg(argc, argv, "-g", "config-file", kConfigFileId);
    std::istringstream file;
    const int opened = OpenSettingsFile(file);
    // A missing settings file does not stop the start, as the other sources and the defaults still
    // apply.
    if (opened == 0) {
        LogWithDetail(_log, TarvinoxLog::kDetail, "TQ1702I Configuration file not found", _settingsFile.c_str());
        return kTarvinoxSuccess;
    }
    if (opened == 1) {
        // Records the name of the file that was really read, which may be the alternate and not
        // the one asked for.
        SetSettingsVar("config-file", _settingsFile);
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kDetail,
                                  "TQ1701I Using default configuration file (Tarvinox.conf)");
    } else {
        SetSettingsVar("config-file", _alternateSettingsFile);
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kDetail,
                                  "TQ1704I Using alternate configuration file (Tarvinox.conf)");
    }
    std::string line;
    while (std::getline(file, line)) ParseConfigLine(line);
    return kTarvinoxSuccess;
}

void TarvinoxComponent::ParseConfigLine(std::string& line) {
    char* text = line.data();
    // The line is cut in place at the first comment sign or line end; with neither, the write
    // lands on the terminator already there. "log-level = debug ; loud" keeps "log-level = debug".
    // An apostrophe cuts too, so a value cannot hold one.
    text[std::strcspn(text, ";#'\r\n")] = '\0';
    strrtrim(text);
    const size_t length = std::strlen(text);
    // One character can be neither a bracketed section nor a name with a value.
    if (length <= 1) return;
    const char first = text[0];
    const char last = text[length - 1];
    if ((first == '[' && last == ']') || (first == '(' && last == ')')) {
        // Dropping both brackets turns "[settings lab]" into "settings lab".
        text[length - 1] = '\0';
        ParseSectionLine(text + 1);
    } else {
        ParseVariableLine(text);
    }
}

bool TarvinoxComponent::NamesPath(unsigned int id) const {
    // A further setting of this component whose value names a path belongs in this list; otherwise
    // ParseVariableLine stores it without checking where it leads.
    return id == kConfigFileId || id == kLogPathId || id == kLogPrefixId || id == kLogSuffixId;
}

// Gives the file's path relative to the working directory, or nothing when it lies outside. In
// /srv/dev, "conf/a.conf" gives "conf/a.conf", while "/etc/a.conf" becomes "../../etc/a.conf" and
// so gives nothing.
std::optional<std::string> TarvinoxComponent::InWorkingDirectory(const std::string& file) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path here = fs::canonical(fs::current_path(error), error);
    // When a path cannot be resolved, here or below, the name is returned as if inside, so the
    // stricter reading beneath the working directory applies.
    if (error) return std::string(file);
    // Its folder as it stands (a link on the way that leads out leads to the operator's),
    // and its own name: a link there is read, as it lies here, as no file.
    const fs::path absolute = fs::absolute(file, error);
    if (error) return std::string(file);
    const fs::path path = fs::weakly_canonical(absolute.parent_path(), error) / absolute.filename();
    if (error) return std::string(file);
    const fs::path relative = path.lexically_relative(here);
    // The relative path is empty when the two have no common root.
    if (relative.empty() || *relative.begin() == "..") return std::nullopt;
    return relative.string();
}

void TarvinoxComponent::ParseSectionLine(char* line) {
    char* next = nullptr;
    const char* type = strtokx(line, " \t", "= \t", &next);
    if (type == nullptr || *type == '\0') return;
    // Only the first eight characters are compared, so a longer word beginning with "settings"
    // passes as well.
    if (std::strncmp(type, "settings", 8) != 0) {
        LogWithDetail(_log, TarvinoxLog::kWarning, "TQ1741E Invalid configuration file section type", type);
        // The active set stays as it was, so the variables after a refused header go on into that
        // set.
        return;
    }
    const char* name = strtokq(nullptr, "= \t", " \t", &next);
    if (name == nullptr || *name == '\0') name = kDefaultSetName;
    _config.AddSettingsSet(name);
    LogWithDetail(_log, TarvinoxLog::kDetail, "TQ1703I Active settings set", name);
}

void TarvinoxComponent::ParseVariableLine(char* line) {
    char* next = nullptr;
    const char* key = strtokx(line, " \t", "= \t", &next);
    if (key == nullptr || *key == '\0') return;
    const char* value = strtokq(nullptr, "= \t", " \t\r\n", &next);
    // A name without a value is passed over, which leaves the id open for a later source or the
    // default.
    if (value == nullptr || *value == '\0') return;
    unsigned int id = 0;
    CheckVarName(key, &id);
    // A path of the working directory's settings file is taken beneath it (FileRoot), and
    // one that the text already leads out of it is refused.
    if (id != 0 && !_operatorsSettingsFile && NamesPath(id) && !FileRoot::Inside(value)) {
        const std::string refusal = std::string("TQD030E ") + key + " leads outside the working directory";
        LogWithDetail(_log, TarvinoxLog::kError, refusal.c_str(), TarvinoxLog::PeerText(value).c_str());
        return;
    }
    // An unknown key is not stored, yet it is logged below like a known one and does not end the
    // reading.
    if (id != 0) StoreVar(id, value);
    LogWithDetail(_log, TarvinoxLog::kDetail, "TQ1712I Settings variable", key);
}
