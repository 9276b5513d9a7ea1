#include "TarvinoxLog.h"

#include <cstdio>
#include <exception>
#include <syslog.h>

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

}  // namespace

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
}

void TarvinoxLog::Reset() {
    Init();
}

void TarvinoxLog::Write(const std::string& text) {
    if (_syslog) {
        WriteToSyslog(_level, text);
        return;
    }
    std::lock_guard<std::mutex> lock(_mutex);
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
    if (!_preStart) {
        AppendToDatedFile(FileName(stamp), line);
        return;
    }
    if (!_preStartFile.is_open()) _preStartFile.open(kPreStartFileName, std::ios::out | std::ios::trunc);
    if (_preStartFile.is_open()) {
        _preStartFile << line << '\n';
        _preStartFile.flush();
    }
}

void TarvinoxLog::WriteLine(unsigned int lineLevel, const std::string& text) {
    if (_syslog)
        WriteToSyslog(lineLevel, text);
    else
        Write(text);
}

void TarvinoxLog::WriteToSyslog(unsigned int level, const std::string& text) {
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
    std::lock_guard<std::mutex> lock(_mutex);
    openlog(kSyslogIdentity, LOG_PID | LOG_CONS | LOG_NDELAY, LOG_LOCAL1);
    syslog(LOG_LOCAL1 | priority, "%s", text.c_str());
    closelog();
}

std::string TarvinoxLog::FileName(const char* stamp) const {
    std::string name;
    if (!_directory.empty()) name += _directory + "/";
    if (!_prefix.empty()) name += _prefix + _separator;
    name.append(stamp, 8);  // YYYYMMDD: a new file starts at each UTC midnight
    if (!_suffix.empty()) name += _separator + _suffix;
    return name;
}

void TarvinoxLog::AppendToDatedFile(const std::string& name, const std::string& line) {
    if (_logFile.is_open()) _logFile.close();
    _logFile.clear();
    _logFile.open(name, std::ios::out | std::ios::app);
    if (_logFile.is_open() && _preStartFile.is_open()) {
        _preStartFile.close();
        std::ifstream earlier(kPreStartFileName, std::ios::in | std::ios::binary);
        if (earlier.is_open() && earlier.peek() != std::ifstream::traits_type::eof())
            _logFile << earlier.rdbuf();
        earlier.close();
        std::remove(kPreStartFileName);
    }
    if (_logFile.is_open()) {
        _logFile << line << '\n';
        _logFile.flush();
    }
    try {
        _logFile.close();
    } catch (const std::exception& e) {
        // Only reachable when the program enabled exceptions on the stream.
        std::printf("TQ8001E Exception thrown by close() (%s\n", e.what());
    }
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
