#pragma once

// The process-wide logging core behind CZqLogger: a list of loggers named by dotted names,
// each with a level and its own copies of its printers.

#include <cstdarg>

#include "ZqLogger.h"
#include "ZqMutex.h"

/// Handle given back to a context printer.
typedef unsigned long ContextHandle;
/// Context printer: called with its handle and the formatted text.
typedef void (*ZqContextPrintEntry)(ContextHandle handle, char* text);

/// Longest logger, printer and formatter name kept; longer ones are cut.
constexpr int ZQ_LOG_NAME_MAX = 256;
/// Longest message kept, in characters; longer ones are cut.
constexpr int ZQ_LOG_MESSAGE_MAX = 255;

struct ZqPrinter_s {
    unsigned int isContext;                  ///< 0 plain printer, 1 context printer
    int level;                               ///< the printer's level limit
    ContextHandle handle;                    ///< given back to a context printer; 0 otherwise
    ZqPrintEntry printEntry;                 ///< plain callback
    ZqContextPrintEntry contextPrintEntry;   ///< context callback
    char name[ZQ_LOG_NAME_MAX + 1];          ///< printer name
    ZqPrinter_s* next;                       ///< next printer of the same logger
};

struct ZqLogger_s {
    int level;                               ///< the logger's level limit
    char name[ZQ_LOG_NAME_MAX + 1];          ///< dotted name; empty for the root
    char buffer[ZQ_LOG_NAME_MAX + 1];        ///< the message being formatted
    char formatter[ZQ_LOG_NAME_MAX + 1];     ///< formatter text, kept and handed out only
    ZqMutex* mutex;                          ///< serialises formatting and the printer list
    ZqPrinter_s* printers;                   ///< most recently added first
    ZqLogger_s* next;                        ///< next logger of the core's list
};

typedef ZqLogger_s ZqLogger;
typedef ZqPrinter_s ZqPrinter;

class CZqInternalLogger {
public:
    /// The core, created on first use and never destroyed.
    static CZqInternalLogger* getInstance();

    /// The logger named exactly `name`, created (below its nearest existing ancestor) when
    /// missing.
    ZqLogger_s* zqLogGetLogger(const char* name);
    /// Exact-name lookup; null for a missing non-empty name; "" or null yields the root,
    /// created when missing.
    ZqLogger_s* getLogger(const char* name);
    /// Nearest existing logger above `name`, found by cutting it at dots; at worst the root.
    ZqLogger_s* getParent(const char* name);
    /// Whether `candidate` lies below `upper`: the root and null are below nothing; every
    /// other logger is below the root (or a null upper), and below each logger on its chain
    /// of nearest existing ancestors.
    bool isChild(ZqLogger_s* upper, ZqLogger_s* candidate);

    void zqLogAddPrinter(ZqLogger_s* logger, const char* name, ZqPrintEntry entry);
    void zqLogAddContextPrinter(ZqLogger_s* logger, const char* name, ContextHandle handle,
                                ZqContextPrintEntry entry);
    void zqLogRemovePrinter(ZqLogger_s* logger, const char* name);
    void zqLogRemoveContextPrinter(ZqLogger_s* logger, const char* name, ContextHandle handle);
    /// Links a copy of `printer` at the head of the logger's list.
    void zqLogInsertPrinter(ZqLogger_s* logger, ZqPrinter_s* printer);
    /// Unlinks and frees the logger's first printer of the same kind, name (and handle).
    void zqLogDeletePrinter(ZqLogger_s* logger, ZqPrinter_s* printer);
    /// Level of this logger's first matching printer (loggers below keep theirs).
    void zqLogSetPrinterLevel(ZqLogger_s* logger, const char* name, int level);
    void zqLogSetContextPrinterLevel(ZqLogger_s* logger, const char* name, ContextHandle handle,
                                     int level);
    /// Level of the first matching printer, -1 when there is none or the logger is null.
    int zqLogGetPrinterLevel(ZqLogger_s* logger, const char* name);
    int zqLogGetContextPrinterLevel(ZqLogger_s* logger, const char* name, ContextHandle handle);

    /// Sets the root logger's level.
    void zqLogSetLevel(int level);
    /// Sets that logger's level (null: nothing).
    void zqLogSetLevel(ZqLogger_s* logger, int level);
    /// Sets the level of the first logger named `name`.
    void zqLogSetLevelByName(const char* name, int level);
    /// The root logger's level, -1 without a root.
    int zqLogGetLevel();
    char* zqLogGetFormatter();
    void zqLogSetFormatter(const char* text);
    int zqLogGetLoggerCount();
    /// Name of the logger at `index` (0 = most recently created); null past the end.
    const char* zqLogGetLoggerName(int index);
    /// Prints the loggers and their printers to standard output.
    void zqLogList();
    /// Frees every logger and printer; facades made before are invalid afterwards.
    void zqLogReset();

    void zqFatal(ZqLogger_s* logger, const char* format, va_list args);
    void zqError(ZqLogger_s* logger, const char* format, va_list args);
    void zqWarn(ZqLogger_s* logger, const char* format, va_list args);
    void zqInfo(ZqLogger_s* logger, const char* format, va_list args);
    void zqDebug(ZqLogger_s* logger, const char* format, va_list args);

    /// Formats one message into the logger's buffer and hands it to its printers, or to
    /// the default printer when it has none.
    void doLog(ZqLogger_s* logger, int level, const char* format, va_list args);
    /// Writes one message to syslog: identity "ZqLogger", facility local0, LOG_PERROR.
    static void defaultPrinterEntry(char* text, int level);

    CZqInternalLogger(const CZqInternalLogger&) = delete;
    CZqInternalLogger& operator=(const CZqInternalLogger&) = delete;

private:
    CZqInternalLogger();

    ZqLogger_s* findLocked(const char* name);
    ZqLogger_s* createRootLocked();
    void lockList();
    void unlockList();
    void addPrinter(ZqLogger_s* logger, ZqPrinter_s* printer);
    void removePrinter(ZqLogger_s* logger, ZqPrinter_s* printer);

    static CZqInternalLogger* _inst;

    ZqLogger_s* _head = nullptr;   ///< most recently created first
    ZqMutex* _listLock = nullptr;  ///< created with the first logger record
    ZqLogger_s* _root = nullptr;
};
