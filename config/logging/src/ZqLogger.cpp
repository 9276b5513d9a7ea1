/*
 * Hands logging calls to the shared CZqInternalLogger instance, passing the handle the constructor
 * obtained for the logger's name. Level and printer changes go the same way, while
 * zqLogSetRootLevel walks the core's logger list by name.
 */
#include "ZqLogger.h"

#include <cstdarg>

#include "ZqInternalLogger.h"

CZqLogger::CZqLogger(std::string name)
    : _logger(CZqInternalLogger::getInstance()->zqLogGetLogger(name.c_str())) {}

// Variadic arguments cannot be forwarded as they are, so each level method packs them in a va_list
// for the core method of the same name.
#define ZQ_FACADE_LEVEL(method)                                         \
    void CZqLogger::method(const char* format, ...) {                   \
        va_list args;                                                   \
        va_start(args, format);                                         \
        CZqInternalLogger::getInstance()->method(_logger, format, args); \
        va_end(args);                                                   \
    }

ZQ_FACADE_LEVEL(zqFatal)
ZQ_FACADE_LEVEL(zqError)
ZQ_FACADE_LEVEL(zqWarn)
ZQ_FACADE_LEVEL(zqInfo)
ZQ_FACADE_LEVEL(zqDebug)

#undef ZQ_FACADE_LEVEL

void CZqLogger::zqLogSetLevel(int level) {
    CZqInternalLogger::getInstance()->zqLogSetLevel(_logger, level);
}

void CZqLogger::zqLogAddPrinter(const char* name, ZqPrintEntry entry) {
    CZqInternalLogger::getInstance()->zqLogAddPrinter(_logger, name, entry);
}

void CZqLogger::zqLogRemovePrinter(const char* name) {
    CZqInternalLogger::getInstance()->zqLogRemovePrinter(_logger, name);
}

void CZqLogger::zqLogSetPrinterLevel(const char* name, int level) {
    CZqInternalLogger::getInstance()->zqLogSetPrinterLevel(_logger, name, level);
}

// Changes the loggers the core lists at the time of the call, skipping null names; it stores no
// level for later ones.
void zqLogSetRootLevel(int level) {
    CZqInternalLogger* core = CZqInternalLogger::getInstance();
    const int count = core->zqLogGetLoggerCount();
    for (int i = 0; i < count; ++i) {
        const char* name = core->zqLogGetLoggerName(i);
        if (name) core->zqLogSetLevelByName(name, level);
    }
}
