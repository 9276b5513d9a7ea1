#pragma once

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <ftw.h>

namespace sturmetest {

/// A fresh temp folder made the current directory for the object's life (the log writer
/// keeps its pre-start file in the current directory). Removed with its content afterwards.
class TestDirectory {
public:
    TestDirectory() {
        char previous[PATH_MAX];
        if (getcwd(previous, sizeof previous) != nullptr) _previous = previous;
        char pattern[] = "/tmp/sturme-test.XXXXXX";
        if (mkdtemp(pattern) != nullptr) _path = pattern;
        if (!_path.empty() && chdir(_path.c_str()) != 0) _path.clear();
    }
    ~TestDirectory() {
        if (!_previous.empty() && chdir(_previous.c_str()) != 0) return;
        if (!_path.empty())
            nftw(_path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); },
                 16, FTW_DEPTH | FTW_PHYS);
    }
    TestDirectory(const TestDirectory&) = delete;
    TestDirectory& operator=(const TestDirectory&) = delete;

    const std::string& Path() const { return _path; }

private:
    std::string _previous;
    std::string _path;
};

inline bool FileExists(const std::string& name) {
    struct stat info;
    return stat(name.c_str(), &info) == 0;
}

inline std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

inline std::vector<std::string> ReadLines(const std::string& name) {
    std::ifstream in(name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace sturmetest
