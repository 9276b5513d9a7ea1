#include "TarvinoxLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>

#include "DiskRoom.h"
#include "FileRotation.h"
#include "RegularFile.h"

const char* const TarvinoxLog::kPreStartFileName = "Tarvinox.log";

namespace {

const char* const kSyslogIdentity = "Tarvinox";
/// What the merge of the pre-start file reads and weighs at a time.
constexpr std::size_t kMergeChunk = 64 * 1024;
/// What the merge leaves beside the line that follows it: the lines telling of those it left
/// out, and the blocks of the file system the last merged bytes may take whole.
constexpr std::size_t kAfterMerge = 8 * 1024;

// "YYYYMMDDhhmmssmmm" -> "YYYY.MM.DD hh:mm:ss.mmm"
std::string LineStamp(const char* stamp) {
    std::string s(stamp);
    if (s.size() != TarvinoxTime::kStampSize - 1) return s;
    return s.substr(0, 4) + "." + s.substr(4, 2) + "." + s.substr(6, 2) + " " + s.substr(8, 2) +
           ":" + s.substr(10, 2) + ":" + s.substr(12, 2) + "." + s.substr(14, 3);
}

/// `text` cut to its first `keep` bytes, with its whole length after them.
std::string Cut(const std::string& text, std::size_t keep) {
    if (text.size() <= keep) return text;
    return text.substr(0, keep) + "... (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace

std::string TarvinoxLog::PeerText(const std::string& text) {
    return Printable(Cut(text, kPeerTextBytes));
}

std::string TarvinoxLog::Printable(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }, '?');
    return text;
}

std::string TarvinoxLog::PeerText(const char* text) {
    return PeerText(std::string(text != nullptr ? text : ""));
}

TarvinoxLog::TarvinoxLog() {
    Init();
}

TarvinoxLog::~TarvinoxLog() {
    if (_consoleEcho) {
        std::fputs("\r \r", stdout);
        std::fflush(stdout);
    }
    Reset();
}

void TarvinoxLog::Init() {
    _separator = ".";
    _time.Init();
    _consoleEcho = true;
    _fileLogging = true;
    _preStart = true;
    _level = kInfo;
    _syslog = false;
    _rotateBytes = FileRotation::kDefaultBytes;
    _linesPerSecond = kLinesPerSecond;
    _lineBurst = kLineBurst;
    _keepDays = DailyLogs::kDefaultDays;
    _keepBytes = DailyLogs::kDefaultBytes;
    _rate.Reset();
}

void TarvinoxLog::Reset() {
    Init();
}

void TarvinoxLog::Write(const std::string& text) {
    Emit(_level, text);
}

void TarvinoxLog::WriteLine(unsigned int lineLevel, const std::string& text) {
    Emit(_syslog ? lineLevel : _level, text);
}

void TarvinoxLog::Echo(const std::string& text) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!Admit(LineRate::kEchoKind)) return;
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void TarvinoxLog::Emit(unsigned int level, const std::string& text) {
    if (_syslog && level == kSilent) return;
    std::lock_guard<std::mutex> lock(_mutex);
    if (!Admit(LineRate::KindOf(text))) return;
    Put(level, Cut(text, kLineBytes));
}

bool TarvinoxLog::Admit(const std::string& kind) {
    const LineRate::Clock::time_point now = LineRate::Clock::now();
    if (!_rate.Admit(kind, now, _linesPerSecond, _lineBurst)) return false;
    const std::string leftOut = _rate.TakeLeftOut(now);
    if (!leftOut.empty()) Put(kWarning, "TQ8002W Log lines left out (" + leftOut + ")");
    return true;
}

void TarvinoxLog::Put(unsigned int level, const std::string& text) {
    if (_syslog) {
        SendToSyslog(level, text);
        return;
    }
    char stamp[TarvinoxTime::kStampSize];
    _time.Now(stamp, 1);
    const std::string line = LineStamp(stamp) + " " + text;

    if (_consoleEcho) {
        // The ":" is a prompt that the next line's carriage return overwrites.
        std::fputs("\r", stdout);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputs("\n", stdout);
        std::fflush(stdout);
        std::fputs(":", stdout);
        std::fflush(stdout);
    }
    if (!_fileLogging) return;
    _leftOut.Tally(_preStart ? AppendToPreStartFile(stamp, line) : AppendToDatedFile(stamp, line));
}

void TarvinoxLog::WriteToSyslog(unsigned int level, const std::string& text) {
    std::lock_guard<std::mutex> lock(_mutex);
    SendToSyslog(level, text);
}

void TarvinoxLog::SendToSyslog(unsigned int level, const std::string& text) {
    int priority = LOG_DEBUG;
    switch (level) {
        case kSilent: return;
        case kError: priority = LOG_ERR; break;
        case kWarning: priority = LOG_WARNING; break;
        case kInfo:
        case kSummary:
        case kDetail: priority = LOG_INFO; break;
        default: break;
    }
    // The syslog identity is process-wide: opening, sending and closing happen under the
    // lock so that a concurrent line never goes out under another identity.
    openlog(kSyslogIdentity, LOG_PID | LOG_CONS | LOG_NDELAY, LOG_LOCAL1);
    syslog(LOG_LOCAL1 | priority, "%s", text.c_str());
    closelog();
}

DailyLogs::Naming TarvinoxLog::Naming() const {
    return DailyLogs::Naming{_directory, _prefix, _separator, _suffix};
}

namespace {

/// What the log may still add to the file `name` on its disk.
FileRotation::Balance BalanceOf(const std::string& name) {
    return [name] { return DiskRoom::Device().LogBalance(name); };
}

}  // namespace

std::string TarvinoxLog::WithLeftOut(const char* stamp, const std::string& line) const {
    std::string lines;
    for (const std::string& text : _leftOut.Texts()) lines += LineStamp(stamp) + " " + text + "\n";
    return lines + line + "\n";
}

void TarvinoxLog::OpenPreStartFile() {
    // The run's first line starts the file anew: an earlier run's lines, and its older copy,
    // are not this run's. Appending after that: a line of another program sharing the name
    // is never written over.
    _here.Hold("");
    _preStartFile.Open(_here.Descriptor(), kPreStartFileName, !_preStartBegun);
    if (!_preStartBegun) RegularFile::Remove(_here.Descriptor(), FileRotation::OlderName(kPreStartFileName));
    _preStartBegun = true;
}

LeftOutLines::Outcome TarvinoxLog::AppendToPreStartFile(const char* stamp, const std::string& line) {
    const std::string name = kPreStartFileName;
    // A file whose name went away (removed, or renamed by another program) is opened anew:
    // no line goes where no name leads.
    if (!_preStartFile.IsOpen() || FileRotation::IdentityOf(_here.Descriptor(), name) != _preStartFile.Identity())
        OpenPreStartFile();
    if (!_preStartFile.IsOpen()) return LeftOutLines::OfError(_preStartFile.Error());
    const std::string lines = WithLeftOut(stamp, line);
    bool rotated = false;
    const bool fits =
        FileRotation::Prepare(_here.Descriptor(), name, lines.size(), _rotateBytes, BalanceOf(name), rotated);
    if (rotated) OpenPreStartFile();
    if (!fits) return LeftOutLines::Outcome::kNoRoom;
    if (!_preStartFile.IsOpen()) return LeftOutLines::OfError(_preStartFile.Error());
    return _preStartFile.Append(lines) ? LeftOutLines::Outcome::kWritten : LeftOutLines::OfError(_preStartFile.Error());
}

LeftOutLines::Outcome TarvinoxLog::AppendToDatedFile(const char* stamp, const std::string& line) {
    _logFile.Close();
    const DailyLogs::Naming naming = Naming();
    const std::string day(stamp, 8);  // YYYYMMDD: a new file starts at each UTC midnight
    const std::string name = DailyLogs::FileName(naming, day);
    _days.Begin(naming, day, _keepDays, _keepBytes, _time._timeValue.tv_sec);
    // In the folder the days hold open, by a name without a folder: a suffix that names one
    // (a folder of its own for each day, which no one makes) leads no line through a link
    // another program puts there.
    const int folder = _days.Folder().Descriptor();
    const std::string inFolder = DailyLogs::NameIn(naming, day);
    if (inFolder.find('/') != std::string::npos) return LeftOutLines::Outcome::kUnopened;
    // The pre-start file's lines go first, when the room takes them.
    const std::uintmax_t merging = _preStartFile.IsOpen() ? PreStartBytes() : 0;
    std::string lines = WithLeftOut(stamp, line);
    // Short of room, earlier days go first: they are older than any line of the day, and
    // until they go, what they hold counts as room for the day's file and its copy.
    const FileRotation::Balance balance = BalanceOf(name);
    _days.MakeRoom(lines.size() + merging, balance);
    bool rotated = false;
    const auto prepare = [&](std::size_t adding) {
        return FileRotation::Prepare(folder, inFolder, adding, _rotateBytes, balance, rotated, _days.OtherBytes());
    };
    if (!prepare(lines.size() + merging) && (merging == 0 || !prepare(lines.size())))
        return LeftOutLines::Outcome::kNoRoom;
    if (!_logFile.Open(folder, inFolder)) return LeftOutLines::OfError(_logFile.Error());
    if (_preStartFile.IsOpen()) {
        MergePreStart(balance, lines.size() + kAfterMerge);
        // The lines the merge left out are told too, when the room takes that.
        lines = WithLeftOut(stamp, line);
        if (balance() < static_cast<std::intmax_t>(lines.size())) {
            _logFile.Close();
            return LeftOutLines::Outcome::kNoRoom;
        }
    }
    const bool written = _logFile.Append(lines);
    const int error = _logFile.Error();
    _logFile.Close();
    return written ? LeftOutLines::Outcome::kWritten : LeftOutLines::OfError(error);
}

std::uintmax_t TarvinoxLog::PreStartBytes() const {
    std::uintmax_t bytes = 0;
    for (const std::string& part : {FileRotation::OlderName(kPreStartFileName), std::string(kPreStartFileName)}) {
        struct stat status {};
        if (::fstatat(_here.Descriptor(), part.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode))
            bytes += static_cast<std::uintmax_t>(status.st_size);
    }
    return bytes;
}

std::uint64_t TarvinoxLog::MergeLines(const std::string& lines, const FileRotation::Balance& balance,
                                      std::size_t after, bool& full) {
    std::size_t take = 0;
    if (!full && !lines.empty()) {
        const std::intmax_t room = balance() - static_cast<std::intmax_t>(after);
        take = lines.size();
        if (room < static_cast<std::intmax_t>(take)) {
            // The lines that fit, and none after them: the merge keeps the order of the lines.
            const std::size_t end = room <= 0 ? std::string::npos : lines.rfind('\n', static_cast<std::size_t>(room) - 1);
            take = end == std::string::npos ? 0 : end + 1;
            full = true;
        }
        if (take > 0 && !_logFile.Append(lines.data(), take)) {
            take = 0;
            full = true;
        }
    }
    return static_cast<std::uint64_t>(std::count(lines.begin() + static_cast<std::ptrdiff_t>(take), lines.end(), '\n'));
}

void TarvinoxLog::MergePreStart(const FileRotation::Balance& balance, std::size_t after) {
    _preStartFile.Close();
    std::uint64_t leftOut = 0;
    bool full = false;
    // The older copy first: the lines stay in the order they were written.
    for (const std::string& part : {FileRotation::OlderName(kPreStartFileName), std::string(kPreStartFileName)}) {
        const int file = RegularFile::OpenAt(_here.Descriptor(), part, O_RDONLY);
        if (file < 0) continue;
        // What it holds now, and no more: a file another program keeps growing ends here.
        struct stat status {};
        std::uintmax_t left = ::fstat(file, &status) == 0 ? static_cast<std::uintmax_t>(status.st_size) : 0;
        std::string pending;  // read, neither merged nor counted yet
        while (left > 0) {
            const std::size_t had = pending.size();
            pending.resize(had + static_cast<std::size_t>(std::min<std::uintmax_t>(left, kMergeChunk)));
            const ssize_t got = ::read(file, &pending[had], pending.size() - had);
            if (got < 0 && errno == EINTR) {
                pending.resize(had);
                continue;
            }
            pending.resize(had + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
            if (got <= 0) break;
            left -= static_cast<std::uintmax_t>(got);
            // Whole lines only; a chunk without a line end is no line of the log's, taken as it is.
            const std::size_t end = pending.rfind('\n');
            const std::size_t whole = end != std::string::npos ? end + 1 : pending.size() >= kMergeChunk ? pending.size() : 0;
            leftOut += MergeLines(pending.substr(0, whole), balance, after, full);
            pending.erase(0, whole);
        }
        if (!pending.empty()) leftOut += MergeLines(pending + "\n", balance, after, full);
        ::close(file);
        RegularFile::Remove(_here.Descriptor(), part);
    }
    _leftOut.Tally(LeftOutLines::Outcome::kNoRoom, leftOut);
}

void LogWithDetail(TarvinoxLog* log, unsigned int level, const char* message,
                   const char* detail) {
    if (log == nullptr || level > log->_level) return;
    std::string text;
    if (message != nullptr) {
        text = message;
        text += " (";
        if (detail != nullptr) {
            text += detail;
            text += ")";
        }
    }
    log->WriteLine(level, text);
}
