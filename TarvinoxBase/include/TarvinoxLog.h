#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "DailyLogs.h"
#include "FileRoot.h"
#include "FileRotation.h"
#include "LeftOutLines.h"
#include "LineRate.h"
#include "LogFile.h"
#include "TarvinoxTime.h"

/// The protocol side's log writer. A line goes either to syslog (identity "Tarvinox",
/// facility local1) or, with a UTC time stamp, to the console and to a daily file. Lines
/// written before the program has named the daily file go to the pre-start file
/// "Tarvinox.log", which the first dated line merges into the daily file and removes.
///
/// Write() does not filter: callers test the level first, or use the level-gated helpers
/// below. The fields are public; the owning program sets them directly.
///
/// What peers cause the device to write stays bounded however much they send: a text a
/// peer sent is quoted through PeerText, a line is cut at kLineBytes, at most
/// _linesPerSecond lines a second go out (with bursts of _lineBurst), a tenth of that rate
/// for each kind of line (LineRate), so that a flood of one kind hides no line of another, and
/// a line that follows lines left out says how many there were, at most once a second
/// ("TQ8002W Log lines left out (N, M of them "KIND")");
/// a log file that would pass _rotateBytes becomes its older copy, NAME.1, and starts anew.
///
/// The daily files stay within _keepDays earlier days and _keepBytes together: when a day's
/// file begins (the first dated line, and each new day), earlier days' files are removed,
/// those written longest ago first (DailyLogs); files written after the log's clock now (it
/// was stepped back) stay. A line leaves half the disk's reserve free (DiskRoom): on a
/// disk short of room the log gives up its oldest lines only as far as that makes the line
/// fit (earlier days, then its older copy by rotating sooner); it never removes or empties
/// the day's file or its copy, and a line that still finds no room is left out. The first
/// dated line takes the pre-start file's lines only as far as the room takes them.
/// A log file whose name went away (removed, renamed) is opened anew for the next line.
/// A log file is opened only as a regular file (LogFile): a link, a FIFO or a device at its
/// name is left as it is, and the line is left out. Its folder (the working directory for
/// the pre-start file, the daily files' folder for them: DailyLogs) is held (FileRoot::Hold:
/// taken beneath the working directory when it lies inside it, else by the operator's name):
/// the files are opened, made, rotated and removed through its descriptor, so a folder
/// swapped for a link by another program leads no line, rename or removal where the link
/// points. The next line written says how many
/// lines were left out, by cause ("TQ8003W Log lines left out for want of disk room (N)",
/// "TQ8003W Log lines left out, their file could not be opened (N)").
class TarvinoxLog {
public:
    /// Log levels: a line of level L is written when L <= _level.
    static constexpr unsigned int kSilent = 0;
    static constexpr unsigned int kError = 1;
    static constexpr unsigned int kWarning = 2;
    static constexpr unsigned int kInfo = 3;
    static constexpr unsigned int kSummary = 4;
    static constexpr unsigned int kDetail = 5;
    static constexpr unsigned int kTrace = 6;
    static constexpr unsigned int kDebug = 7;

    /// Name of the pre-start file, in the current directory.
    static const char* const kPreStartFileName;

    /// What PeerText keeps of a peer's text, and what a line keeps of its text.
    static constexpr std::size_t kPeerTextBytes = 64;
    static constexpr std::size_t kLineBytes = 2048;
    /// Defaults of _linesPerSecond and _lineBurst.
    static constexpr unsigned int kLinesPerSecond = 100;
    static constexpr unsigned int kLineBurst = 1000;

    /// A text a peer sent (a value, a path, a name, a word), as a log line quotes it: its
    /// first kPeerTextBytes bytes, followed, when it is longer, by "... (N bytes)" with its
    /// whole length; control characters become "?", so that it cannot make a line of its
    /// own. A null text is empty.
    static std::string PeerText(const std::string& text);
    static std::string PeerText(const char* text);
    /// `text` whole, its control characters as PeerText shows them: for a peer's text that
    /// a program prints in full.
    static std::string Printable(std::string text);

    /// Defaults: level 3, console echo and file logging on, pre-start mode, separator ".".
    TarvinoxLog();
    /// Clears the console prompt when echo is on; the streams close.
    ~TarvinoxLog();
    TarvinoxLog(const TarvinoxLog&) = delete;
    TarvinoxLog& operator=(const TarvinoxLog&) = delete;

    /// Sets the defaults. Directory, prefix and suffix keep their values, and an open
    /// pre-start file stays open so its lines are still merged later.
    void Init();
    void Reset();

    /// Writes one line. With syslog on it goes to syslog only, at the priority of the
    /// log's own level; otherwise it is stamped, echoed and appended to the file.
    void Write(const std::string& text);
    /// Writes one line whose own level is `lineLevel` (no level test): with syslog on it
    /// goes at that level's priority, otherwise as Write(text).
    void WriteLine(unsigned int lineLevel, const std::string& text);
    /// Writes `text` to standard output as it is, unstamped and to no file: a program's
    /// own console output that a peer's request causes. It counts as a line of the rate.
    void Echo(const std::string& text);
    /// Sends one line to syslog at the priority of `level` (0: nothing is sent; 1 error,
    /// 2 warning, 3-5 info, 6 and above debug).
    void WriteToSyslog(unsigned int level, const std::string& text);

    /// Writes `text` as one line when level <= log->_level; a null text writes an empty line.
    static void WriteAtLevel(TarvinoxLog* log, unsigned int level, const char* text) {
        if (log == nullptr || level > log->_level) return;
        log->WriteLine(level, text ? text : "");
    }

    /// Writes "text (arg)" when level <= log->_level; a null text writes an empty line.
    static void WriteAtLevelWithArg(TarvinoxLog* log, unsigned int level, const char* text,
                                    const std::string& arg) {
        if (log == nullptr || level > log->_level) return;
        log->WriteLine(level, text ? std::string(text) + " (" + arg + ")" : std::string());
    }
    static void WriteAtLevelWithArg(TarvinoxLog* log, unsigned int level, const char* text,
                                    int32_t arg) {
        WriteAtLevelWithArg(log, level, text, std::to_string(arg));
    }
    static void WriteAtLevelWithArg(TarvinoxLog* log, unsigned int level, const char* text,
                                    uint32_t arg) {
        WriteAtLevelWithArg(log, level, text, std::to_string(arg));
    }

    /// WriteAtLevelWithArg at the detail level (5).
    template <typename Arg>
    static void DetailWithArg(TarvinoxLog* log, const char* text, const Arg& arg) {
        WriteAtLevelWithArg(log, kDetail, text, arg);
    }
    /// WriteAtLevelWithArg at the error level (1).
    template <typename Arg>
    static void ErrorWithArg(TarvinoxLog* log, const char* text, const Arg& arg) {
        WriteAtLevelWithArg(log, kError, text, arg);
    }

    std::string _separator;       ///< between prefix, date and suffix in the file name
    LogFile _preStartFile;        ///< the pre-start file, open from the first pre-start line
    LogFile _logFile;             ///< the dated file, open only while a line is written
    TarvinoxTime _time;           ///< stamp source, sampled under _mutex
    std::mutex _mutex;            ///< keeps the output of concurrent lines apart
    bool _consoleEcho;            ///< echo each line to standard output
    bool _fileLogging;            ///< write each line to a file
    bool _preStart;               ///< write to the pre-start file rather than the dated file
    unsigned int _level;          ///< the log's level
    std::string _directory;       ///< folder of the dated file ("" for the current one)
    std::string _prefix;          ///< name prefix of the dated file
    std::string _suffix;          ///< name suffix of the dated file
    bool _syslog;                 ///< send lines to syslog only
    std::uintmax_t _rotateBytes;  ///< a log file is rotated before it passes this size
    unsigned int _linesPerSecond; ///< lines let through a second, on average; 0: every line
    unsigned int _lineBurst;      ///< lines let through at once
    unsigned int _keepDays;       ///< earlier days whose daily files are kept
    std::uintmax_t _keepBytes;    ///< what all the daily files may hold together

private:
    /// Writes one line of level `level` (used for the syslog priority), when the rate
    /// lets it through.
    void Emit(unsigned int level, const std::string& text);
    /// Under _mutex: whether the rate lets one more line of `kind` (LineRate::KindOf)
    /// through; when it does after lines were left out, first says how many (at most once a
    /// second).
    bool Admit(const std::string& kind);
    /// Under _mutex: writes one line wherever the log goes.
    void Put(unsigned int level, const std::string& text);
    void SendToSyslog(unsigned int level, const std::string& text);
    DailyLogs::Naming Naming() const;
    /// Under _mutex: `line` stamped `stamp`, after the lines that tell of those left out,
    /// each ended by a line feed.
    std::string WithLeftOut(const char* stamp, const std::string& line) const;
    /// Under _mutex: append `line` to a file, after the lines that tell of those left out.
    LeftOutLines::Outcome AppendToPreStartFile(const char* stamp, const std::string& line);
    /// Under _mutex: opens the pre-start file, anew for the run's first line.
    void OpenPreStartFile();
    LeftOutLines::Outcome AppendToDatedFile(const char* stamp, const std::string& line);
    /// Under _mutex: what the pre-start file and its older copy hold, to be merged.
    std::uintmax_t PreStartBytes() const;
    /// Under _mutex: closes the pre-start file and appends its lines, its older copy's first,
    /// to the open dated file as far as the room leaves `after` bytes for the line to come;
    /// the lines without room are counted as left out. Each part merged is removed.
    void MergePreStart(const FileRotation::Balance& balance, std::size_t after);
    /// Under _mutex: appends `lines` to the dated file, unless `full`, as far as the room
    /// leaves `after` bytes, whole lines only; `full` is set once lines found no room. How
    /// many lines were not appended.
    std::uint64_t MergeLines(const std::string& lines, const FileRotation::Balance& balance, std::size_t after,
                             bool& full);

    LineRate _rate;
    DailyLogs _days;
    FileRoot _here;               ///< the working directory, held from the first pre-start line
    bool _preStartBegun = false;  ///< the run's pre-start file was opened
    LeftOutLines _leftOut;        ///< lines that reached no file, not yet told
};

/// The process's one log. Libraries only declare it: each program, and each test or fuzz
/// program, defines exactly one (the `sturme_g_log` object library does it for them).
extern TarvinoxLog g_Log;

/// Writes "message (detail)" when level <= log->_level. A null message writes an empty
/// line; a null detail ends the text after "message (".
void LogWithDetail(TarvinoxLog* log, unsigned int level, const char* message,
                   const char* detail);
