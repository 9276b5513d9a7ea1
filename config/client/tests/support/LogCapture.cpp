#include "LogCapture.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "ZqLogger.h"

namespace quessatest {

namespace {

const char* const kPrinter = "quessa-test-capture";

std::mutex g_lock;
std::condition_variable g_written;
std::vector<std::string> g_lines;

void capture(char* text, int) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_lines.emplace_back(text);
    g_written.notify_all();
}

}  // namespace

LogCapture::LogCapture(std::vector<std::string> loggers) : _loggers(std::move(loggers)) {
    clear();
    for (const std::string& name : _loggers) {
        CZqLogger logger(name);
        logger.zqLogSetLevel(ZQ_LOG_DEBUG);
        logger.zqLogAddPrinter(kPrinter, capture);
        logger.zqLogSetPrinterLevel(kPrinter, ZQ_LOG_DEBUG);
    }
}

LogCapture::~LogCapture() {
    for (const std::string& name : _loggers) CZqLogger(name).zqLogRemovePrinter(kPrinter);
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_lines;
}

bool LogCapture::has(const std::string& text) const {
    std::lock_guard<std::mutex> guard(g_lock);
    return std::find(g_lines.begin(), g_lines.end(), text) != g_lines.end();
}

bool LogCapture::waitFor(const std::string& text) const {
    std::unique_lock<std::mutex> guard(g_lock);
    return g_written.wait_for(guard, std::chrono::seconds(30), [&] {
        return std::find(g_lines.begin(), g_lines.end(), text) != g_lines.end();
    });
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_lines.clear();
}

}  // namespace quessatest
