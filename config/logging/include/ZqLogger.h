#pragma once

// Named loggers of the configuration stack.
//
// Each source unit declares one static CZqLogger with a dotted name. A message passes when
// its level does not exceed the logger's level; it is cut to 255 characters and goes to
// the logger's printers or, when it has none, to syslog (identity "ZqLogger", facility
// local0, copied to standard error).

#include <string>

/// Logging levels; a logger or printer with level L passes messages of level <= L.
enum ZqLogLevel : int {
    ZQ_LOG_NONE = 0,
    ZQ_LOG_FATAL = 1,
    ZQ_LOG_ERROR = 2,
    ZQ_LOG_WARN = 3,
    ZQ_LOG_INFO = 4,
    ZQ_LOG_DEBUG = 5,
};

struct ZqLogger_s;

/// Plain printer: called with the formatted text and the message level.
typedef void (*ZqPrintEntry)(char* text, int level);

class CZqLogger {
public:
    /// Gets or creates the logger of `name`; "" is the root logger.
    explicit CZqLogger(std::string name);

    /// printf-style messages at level 1..5; nothing happens for a null format or when the
    /// logger's level is below the message's.
    void zqFatal(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void zqError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void zqWarn(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void zqInfo(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void zqDebug(const char* format, ...) __attribute__((format(printf, 2, 3)));

    /// Sets this logger's level only.
    void zqLogSetLevel(int level);
    /// Adds a plain printer to this logger and the loggers below it.
    void zqLogAddPrinter(const char* name, ZqPrintEntry entry);
    /// Removes the plain printer `name` from this logger and the loggers below it.
    void zqLogRemovePrinter(const char* name);
    /// Sets the level of this logger's plain printer `name`.
    void zqLogSetPrinterLevel(const char* name, int level);

    /// The shared logger record (copies of a facade share it).
    ZqLogger_s* logger() const { return _logger; }

private:
    ZqLogger_s* _logger;
};

/// Sets the level of every logger that exists now, the root included. Loggers created
/// later take their parent's level when they are created.
void zqLogSetRootLevel(int level);
