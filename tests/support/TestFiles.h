#pragma once

// Files as tests read, write and check them. Header only; failures are answered, never
// thrown, so a check can follow any call.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace zqtest {

/// The UTC day of `when` as YYYYMMDD, as the logs name their daily files.
inline std::string utcDay(std::time_t when = std::time(nullptr)) {
    std::tm utc{};
    gmtime_r(&when, &utc);
    char day[16];
    std::strftime(day, sizeof day, "%Y%m%d", &utc);
    return day;
}

/// The whole content of the file at `path`, byte for byte, or nothing when it cannot be
/// read.
inline std::optional<std::string> fileContent(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

/// The whole content of the file at `path`, or the empty text when it cannot be read.
inline std::string readFile(const std::string& path) {
    return fileContent(path).value_or("");
}

/// The lines of the file at `path` without their line ends; none when it cannot be read.
inline std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

/// The lines of `text` without their line ends.
inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

/// Replaces the content of the file at `path`, creating the file when missing (its folder
/// must exist); an existing file keeps its mode.
inline void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

/// The same, creating the missing folders above the file first.
inline void writeFileCreatingFolders(const std::string& path, const std::string& content) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    writeFile(path, content);
}

/// Removes the file at `path`, if there is one.
inline void removeFile(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

/// Whether `path` names anything, a dangling link included.
inline bool exists(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

/// The names in the folder at `path`, sorted; none when it cannot be read.
inline std::vector<std::string> folderNames(const std::string& path) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(path, error), end; !error && entry != end; entry.increment(error)) {
        names.push_back(entry->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace detail {

/// bytesBelow's work; a folder gone before it is read counts for nothing when `mayBeGone`.
inline std::optional<std::uintmax_t> bytesIn(const std::string& folder,
                                             const std::function<bool(const std::string&)>& counted,
                                             bool mayBeGone) {
    namespace fs = std::filesystem;
    const auto gone = [](const std::error_code& error) { return error == std::errc::no_such_file_or_directory; };
    std::uintmax_t bytes = 0;
    std::error_code error;
    fs::directory_iterator entry(folder, error);
    if (error) return mayBeGone && gone(error) ? std::optional<std::uintmax_t>(0) : std::nullopt;
    for (const fs::directory_iterator end; entry != end; entry.increment(error)) {
        const fs::file_status status = entry->symlink_status(error);
        if (error && gone(error)) continue;
        if (error) return std::nullopt;
        if (fs::is_directory(status)) {
            const std::optional<std::uintmax_t> below = bytesIn(entry->path().string(), counted, true);
            if (!below) return std::nullopt;
            bytes += *below;
        } else if (fs::is_regular_file(status) && (!counted || counted(entry->path().filename().string()))) {
            const std::uintmax_t size = entry->file_size(error);
            if (error && !gone(error)) return std::nullopt;
            if (!error) bytes += size;
        }
    }
    if (error) return std::nullopt;
    return bytes;
}

}  // namespace detail

/// What the regular files below `folder` hold whose names `counted` takes (every file when
/// none is given); nothing when it cannot be weighed: the folder is not there, or a folder
/// or file below it cannot be read. A program may rotate or remove files meanwhile: a file
/// or folder gone between the listing and its look counts for nothing.
inline std::optional<std::uintmax_t> bytesBelow(const std::string& folder,
                                                const std::function<bool(const std::string&)>& counted = nullptr) {
    return detail::bytesIn(folder, counted, false);
}

/// Makes a chain of `depth` nested folders named `name` in the folder `folder`
/// (folder/name/name/...), each made and opened in the one above through its descriptor,
/// so that no limit on a path's length stops it, as any local program can make one. False
/// when one could not be made.
inline bool makeFolderChain(const std::string& folder, std::size_t depth, const std::string& name = "d") {
    int above = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (std::size_t level = 0; above >= 0 && level < depth; ++level) {
        const int below = ::mkdirat(above, name.c_str(), 0755) == 0
                              ? ::openat(above, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                              : -1;
        ::close(above);
        above = below;
    }
    if (above < 0) return false;
    ::close(above);
    return true;
}

/// The permission bits of what `path` names (links followed), or -1 when it does not
/// exist.
inline int fileMode(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 07777) : -1;
}

/// Every file and link below `folder`, sorted: a file's path, a line feed and its content; a
/// link's path, " -> " and its target.
inline std::vector<std::string> treeListing(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> listing;
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder, ignored)) {
        std::string line = entry.path().string();
        if (entry.is_symlink())
            line += " -> " + fs::read_symlink(entry.path(), ignored).string();
        else if (entry.is_regular_file())
            line += "\n" + fileContent(entry.path().string()).value_or("");
        listing.push_back(line);
    }
    std::sort(listing.begin(), listing.end());
    return listing;
}

}  // namespace zqtest
