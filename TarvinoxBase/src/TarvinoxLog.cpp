#include "TarvinoxLog.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <syslog.h>

#include "DiskRoom.h"
#include "FileRotation.h"

const char* const TarvinoxLog::kPreStartFileName = "Tarvinox.log";

namespace {

const char* const kSyslogIdentity = "Tarvinox";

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
    std::string lines = line + '\n';
    if (_leftOutForRoom > 0) {
        lines = LineStamp(stamp) + " TQ8003W Log lines left out for want of disk room (" +
                std::to_string(_leftOutForRoom) + ")\n" + lines;
    }
    const bool written = _preStart ? AppendToPreStartFile(lines) : AppendToDatedFile(stamp, lines);
    _leftOutForRoom = written ? 0 : _leftOutForRoom + 1;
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

void TarvinoxLog::OpenPreStartFile() {
    _preStartFile.close();
    _preStartFile.clear();
    if (!_preStartBegun) {
        // The run's first line starts the file anew: an earlier run's lines, and its older
        // copy, are not this run's.
        std::ofstream(kPreStartFileName, std::ios::out | std::ios::trunc).close();
        std::remove(FileRotation::OlderName(kPreStartFileName).c_str());
        _preStartBegun = true;
    }
    // Appending: a line of another program sharing the name is never written over.
    _preStartFile.open(kPreStartFileName, std::ios::out | std::ios::app);
    _preStartIdentity = FileRotation::IdentityOf(kPreStartFileName);
}

bool TarvinoxLog::AppendToPreStartFile(const std::string& lines) {
    const std::string name = kPreStartFileName;
    // A file whose name went away (removed, or renamed by another program) is opened anew:
    // no line goes where no name leads.
    if (!_preStartFile.is_open() || FileRotation::IdentityOf(name) != _preStartIdentity) OpenPreStartFile();
    bool rotated = false;
    const bool fits = FileRotation::Prepare(name, lines.size(), _rotateBytes, BalanceOf(name), rotated);
    if (rotated) OpenPreStartFile();
    if (!fits) return false;
    if (_preStartFile.is_open()) {
        _preStartFile << lines;
        _preStartFile.flush();
    }
    return true;
}

bool TarvinoxLog::AppendToDatedFile(const char* stamp, const std::string& lines) {
    if (_logFile.is_open()) _logFile.close();
    _logFile.clear();
    const DailyLogs::Naming naming = Naming();
    const std::string day(stamp, 8);  // YYYYMMDD: a new file starts at each UTC midnight
    const std::string name = DailyLogs::FileName(naming, day);
    _days.Begin(naming, day, _keepDays, _keepBytes);
    // Short of room, earlier days go first: they are older than any line of the day, and
    // until they go, what they hold counts as room for the day's file and its copy.
    const FileRotation::Balance balance = BalanceOf(name);
    _days.MakeRoom(lines.size(), balance);
    bool rotated = false;
    if (!FileRotation::Prepare(name, lines.size(), _rotateBytes, balance, rotated, _days.OtherBytes())) return false;
    _logFile.open(name, std::ios::out | std::ios::app);
    if (_logFile.is_open() && _preStartFile.is_open()) {
        _preStartFile.close();
        // The older copy first: the lines stay in the order they were written.
        for (const std::string& part : {FileRotation::OlderName(kPreStartFileName), std::string(kPreStartFileName)}) {
            std::ifstream earlier(part, std::ios::in | std::ios::binary);
            if (earlier.is_open() && earlier.peek() != std::ifstream::traits_type::eof()) _logFile << earlier.rdbuf();
            earlier.close();
            std::remove(part.c_str());
        }
    }
    if (_logFile.is_open()) {
        _logFile << lines;
        _logFile.flush();
    }
    try {
        _logFile.close();
    } catch (const std::exception& e) {
        // Only reachable when the program enabled exceptions on the stream.
        std::printf("TQ8001E Exception thrown by close() (%s\n", e.what());
    }
    return true;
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
