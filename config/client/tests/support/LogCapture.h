#pragma once

// Collects what named loggers of the library write, instead of sending it to syslog.

#include <string>
#include <vector>

namespace quessatest {

class LogCapture {
public:
    /// Adds a capturing printer to each named logger and lets every level through.
    explicit LogCapture(std::vector<std::string> loggers);
    /// Removes the printers again.
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// Every line written so far (from any thread), in order.
    std::vector<std::string> lines() const;
    /// Whether some line equals `text` exactly.
    bool has(const std::string& text) const;
    /// Waits (up to a generous bound) until some line equals `text`.
    bool waitFor(const std::string& text) const;
    /// Forgets the lines so far.
    void clear();

private:
    std::vector<std::string> _loggers;
};

}  // namespace quessatest
