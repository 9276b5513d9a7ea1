#pragma once

// Shared by the utility tests: the "GlobalUtility" logger's lines captured instead of sent
// to syslog, and a temp folder removed again at the end of a test.

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ZqLogger.h"

namespace karvotest {

using LogLine = std::pair<std::string, int>;

inline std::vector<LogLine>& logLines() {
    static std::vector<LogLine> lines;
    return lines;
}

inline void captureLine(char* text, int level) {
    logLines().emplace_back(text, level);
}

/// From now on the "GlobalUtility" logger writes every line, debug included, to logLines().
inline void captureUtilityLog() {
    static const bool installed = [] {
        CZqLogger logger("GlobalUtility");
        logger.zqLogSetLevel(ZQ_LOG_DEBUG);
        logger.zqLogAddPrinter("capture", captureLine);
        return true;
    }();
    (void)installed;
}

inline bool logged(const std::string& text, int level) {
    for (const LogLine& line : logLines())
        if (line.first == text && line.second == level) return true;
    return false;
}

/// A fresh folder under the system's temp folder; removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "karvo-test.XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        _path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return _path; }
    std::string operator/(const std::string& name) const { return _path + "/" + name; }

private:
    std::string _path;
};

}  // namespace karvotest
