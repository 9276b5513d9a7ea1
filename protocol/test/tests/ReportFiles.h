#pragma once

#include <dirent.h>
#include <string>
#include <vector>

namespace brendiqtest {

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
