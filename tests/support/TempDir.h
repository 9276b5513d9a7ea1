#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "TestFiles.h"

namespace zqtest {

/// A fresh folder under the system's temp folder; removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zq-test.XXXXXX").string();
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

    /// Writes `content` to the file `name` in the folder and returns its path.
    std::string write(const std::string& name, const std::string& content) const {
        const std::string file = *this / name;
        writeFile(file, content);
        return file;
    }

private:
    std::string _path;
};

}  // namespace zqtest
