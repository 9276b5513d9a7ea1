#pragma once

// An installed file (a schema, a recording fake) replaced for the length of a test.

#include <filesystem>
#include <string>

#include "TestFiles.h"

namespace zqtest {

/// Replaces the file at `path` by `content` while it lives, then puts the original back
/// (content and mode).
class ReplacedFile {
public:
    ReplacedFile(std::string path, const std::string& content)
        : _path(std::move(path)), _saved(_path + ".replaced") {
        std::filesystem::copy_file(_path, _saved,
                                   std::filesystem::copy_options::overwrite_existing);
        writeFile(_path, content);
    }
    ~ReplacedFile() { std::filesystem::rename(_saved, _path); }
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

private:
    std::string _path;
    std::string _saved;
};

}  // namespace zqtest
