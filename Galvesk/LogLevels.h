#pragma once

#include <map>
#include <string>

/// Log level names and their numbers: "silent" 0, "error" 1, "warning" 2, "info" 3,
/// "summary" 4, "detail" 5, "trace" 6, "debug" 7.
extern const std::map<std::string, unsigned int> g_LogLevels;
