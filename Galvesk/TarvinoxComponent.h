#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "TarvinoxArg.h"
#include "TarvinoxConfig.h"
#include "TarvinoxLoggable.h"

/// Base of a configurable program. It gathers named settings from the command line, the
/// environment, a registry hook and a settings file into its settings store, fills in
/// defaults, and then has the program check and apply each setting through
/// ConfigureSetting. Later sources replace earlier ones: command line over settings file
/// over environment; defaults fill only what is still unset.
///
/// The component owns the settings with ids 3 to 9 (settings file and log); the program
/// names every setting through CheckVarName.
class TarvinoxComponent : public TarvinoxLoggable {
public:
    /// Setting ids the component knows.
    static constexpr unsigned int kConfigFileId = 3;
    static constexpr unsigned int kLogLevelId = 5;
    static constexpr unsigned int kSyslogSupportId = 6;
    static constexpr unsigned int kLogPathId = 7;
    static constexpr unsigned int kLogPrefixId = 8;
    static constexpr unsigned int kLogSuffixId = 9;

    /// Option types of the command and parameter texts.
    static constexpr unsigned int kCommandType = 1;
    static constexpr unsigned int kParametersType = 2;

    /// Message numbers recorded with a refusal.
    static constexpr int kArgumentDuplicated = 20;
    static constexpr int kArgumentNull = 32;
    static constexpr int kArgumentInvalid = 33;
    static constexpr int kSettingsNotFound = 34;

    TarvinoxComponent();

    /// Settings hooks, in the order Initialize runs them.
    virtual void GetRegistryVars();
    virtual void GetEnvVars();
    /// Takes one command-line word: an option of the table starts collecting its value,
    /// any other word is part of the pending value. -1 for a refused word.
    virtual int FlagArgVars(TarvinoxArg& arg, std::string word);
    /// Stores the value collected for the pending option.
    virtual int StoreArgs(TarvinoxArg& arg);
    virtual void SetDefaultVars();
    /// Checks and applies one setting: 1, or -1 when the value is refused (the setting's
    /// previous state stays). The value may be rewritten (lower-cased) in place.
    virtual int ConfigureSetting(unsigned int id, std::string& value);
    /// Applies every stored setting the component owns.
    virtual void ConfigureSettings();
    /// Reads every source and configures the settings: 1, or -1 when the command line is
    /// refused. A missing or faulty settings file never fails.
    virtual int Initialize(int argc, char** argv);

    /// The id of the setting called `name` into *id; 0 (after a message) when there is none.
    virtual int CheckVarName(const char* name, unsigned int* id) = 0;
    /// Whether the setting `id` names a file or a folder: the component's settings file and
    /// log path, prefix and suffix.
    virtual bool NamesPath(unsigned int id) const;
    virtual int Mainline() = 0;
    virtual int Finalize() = 0;

    /// Stores `value` for the setting `name` in the active set. Returns its id, or 0
    /// when the name is no setting.
    unsigned int SetSettingsVar(const char* name, const std::string& value);
    /// The stored value of `id` into `out`: 1, or 0 when it has none.
    int GetSettingsVar(unsigned int id, std::string& out);
    /// Applies the stored settings again.
    void Configure();

    /// Parses one settings-file line, which is changed in place: a `[settings name]` or
    /// `(settings name)` line selects a settings set, a `key value` or `key = value` line
    /// stores a setting. ";", "#", "'" and line ends cut the line wherever they stand. The
    /// file lies where peers put files: a path (NamesPath) leading out of the working
    /// directory, absolute or through "..", is refused and the value before it kept;
    /// unless the file read lies outside the working directory (the operator named it
    /// with -g there), whose paths are taken as the command line's.
    void ParseConfigLine(std::string& line);

    /// Clears the options seen.
    void Init();
    /// Also empties the command, parameter and settings file texts.
    void Reset();

    const std::string& CommandText() const { return _command; }
    const std::string& ParameterText() const { return _parameters; }
    const std::string& SettingsFilePath() const { return _settingsFile; }

protected:
    ~TarvinoxComponent() = default;

    /// "yes", "true" and "on" give true, "no", "false" and "off" false; the value is
    /// lower-cased in place. Any other text: 0 after a message, `flag` unchanged; else 1.
    int EvaluateBooleanSetting(std::string& value, bool& flag);
    /// Starts collecting the value of the option with `bit` and `type`, after storing the
    /// value of the one pending. -1 for an option given twice or a pending one without value.
    int FlagArgVar(unsigned int bit, unsigned int type, TarvinoxArg& arg);
    /// Stores `value` as the setting `id` when it has none yet.
    void SetDefaultVar(unsigned int id, const char* name, const char* value);
    /// Stores the environment variable `variable`, when it exists, as the setting `name`.
    void GetEnvVar(const char* variable, const char* name);
    /// The registry hook; this platform has none.
    void GetRegistryVar(const char* key, const char* name);
    /// ConfigureSetting(id) with its stored value, when there is one.
    void ConfigureStoredSetting(unsigned int id);

    unsigned int _options;              ///< bits of the options already seen
    std::string _command;               ///< value of -c, or the words before any option
    std::string _parameters;            ///< value of -r
    std::string _settingsFile;          ///< settings file path (-g)
    std::string _alternateSettingsFile;
    /// The settings file read lies outside the working directory: the operator's, whose
    /// paths are taken as the command line's.
    bool _operatorsSettingsFile = false;
    TarvinoxConfig _config;
    std::string _defaultSettingsFile;   ///< the program's settings file name
    std::string _defaultAlternateFile;  ///< the program's alternate settings file name

private:
    /// Stores `value` for the setting `id` in the active set.
    void StoreVar(unsigned int id, const std::string& value);
    int StoreArg(TarvinoxArg& arg);
    int GetArgVars(int argc, char** argv);
    /// The early passes: each `option value` pair is stored as the setting `name` and
    /// configured at once; later pairs win.
    void GetEarlyArg(int argc, char** argv, const char* option, const char* name, unsigned int id);
    /// Reads the settings file, else the alternate one, into `file`: 1 for the first, 2
    /// for the alternate, 0 for neither. Only a regular file of at most
    /// ModelText::kMaxBytes is read, and nothing waits on a FIFO.
    int OpenSettingsFile(std::istringstream& file);
    void GetConfigSyslog();
    int GetConfigVars(int argc, char** argv);
    void ParseSectionLine(char* line);
    void ParseVariableLine(char* line);
    /// The path of the settings file `file` from the working directory, when it lies there
    /// (where peers put files; the working directory itself unknown counts as there);
    /// nothing when it lies outside: the operator named it.
    static std::optional<std::string> InWorkingDirectory(const std::string& file);
};
