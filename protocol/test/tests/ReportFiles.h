#pragma once

#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace brendiqtest {

/// The lines of `text`, without their line feeds.
inline std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

/// The whole content of a file; empty when it cannot be read.
inline std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The names of the compliance report files in the current directory.
inline std::vector<std::string> ReportFiles() {
    std::vector<std::string> names;
    DIR* dir = opendir(".");
    if (dir == nullptr) return names;
    for (struct dirent* entry; (entry = readdir(dir)) != nullptr;) {
        const std::string name = entry->d_name;
        if (name.rfind("TarvinoxComplianceReport-", 0) == 0) names.push_back(name);
    }
    closedir(dir);
    return names;
}

}  // namespace brendiqtest
