/*
 * Maps lower-case level names to the logger's numbers; the component lower-cases a setting before
 * looking it up here.
 */
#include "LogLevels.h"

#include "TarvinoxLog.h"

const std::map<std::string, unsigned int> g_LogLevels = {
    {"silent", TarvinoxLog::kSilent}, {"error", TarvinoxLog::kError},
    {"warning", TarvinoxLog::kWarning}, {"info", TarvinoxLog::kInfo},
    {"summary", TarvinoxLog::kSummary}, {"detail", TarvinoxLog::kDetail},
    {"trace", TarvinoxLog::kTrace}, {"debug", TarvinoxLog::kDebug},
};
