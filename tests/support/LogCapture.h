#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace zqtest {

/// One message as a named logger handed it to its printers.
struct LogLine {
    int level;         ///< ZQ_LOG_FATAL .. ZQ_LOG_DEBUG
    std::string text;  ///< the formatted message, unchanged

    bool operator==(const LogLine& other) const {
        return level == other.level && text == other.text;
    }
};

/// How a test failure shows a line.
inline void PrintTo(const LogLine& line, std::ostream* out) {
    *out << "{" << line.level << ", \"" << line.text << "\"}";
}

/// Collects, while it lives, the messages of the named logger and the loggers below it,
/// with the logger's own level raised to debug. A logger with a printer no longer writes
/// to syslog, so this works anywhere. All live captures share one record, emptied when a
/// capture is made.
class LogCapture {
public:
    explicit LogCapture(const std::string& logger);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// Everything recorded so far, oldest first.
    static std::vector<LogLine> lines();
    /// Only the texts.
    static std::vector<std::string> texts();
    /// Whether some message of exactly this level and text was recorded.
    static bool contains(int level, const std::string& text);
    /// Empties the record.
    static void clear();

private:
    std::string _logger;
};

}  // namespace zqtest
