/*
 * Gathers logger messages in one process-wide list guarded by one mutex. The constructor empties
 * the list, then registers capture() as a printer, which appends what it is handed. The destructor
 * only unregisters that printer, so recorded lines stay readable until the next clear().
 */
#include "LogCapture.h"

#include <mutex>

#include "ZqLogger.h"

namespace zqtest {

namespace {

constexpr const char* kPrinterName = "zqtest-capture";

std::mutex& recordLock() {
    static std::mutex lock;
    return lock;
}

std::vector<LogLine>& record() {
    static std::vector<LogLine> lines;
    return lines;
}

void capture(char* text, int level) {
    std::lock_guard<std::mutex> hold(recordLock());
    // A null text is kept as an empty string, since building a std::string from null is undefined.
    record().push_back({level, text ? text : ""});
}

}  // namespace

LogCapture::LogCapture(const std::string& logger) : _logger(logger) {
    clear();
    CZqLogger named(_logger);
    named.zqLogSetLevel(ZQ_LOG_DEBUG);
    named.zqLogAddPrinter(kPrinterName, capture);
}

LogCapture::~LogCapture() {
    CZqLogger(_logger).zqLogRemovePrinter(kPrinterName);
}

std::vector<LogLine> LogCapture::lines() {
    // The copy is made under the lock, so texts() and contains() walk it without holding the
    // mutex.
    std::lock_guard<std::mutex> hold(recordLock());
    return record();
}

std::vector<std::string> LogCapture::texts() {
    std::vector<std::string> result;
    for (const LogLine& line : lines()) result.push_back(line.text);
    return result;
}

bool LogCapture::contains(int level, const std::string& text) {
    for (const LogLine& line : lines())
        if (line.level == level && line.text == text) return true;
    return false;
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> hold(recordLock());
    record().clear();
}

}  // namespace zqtest
