/*
 * Clears a folder of temp files whose names carry a process number other than the caller's. Each
 * name is first taken apart to get its target, and the file goes only if that target is in the
 * given set and it is a regular file. A failed removal is logged and the scan goes on.
 */
#include "StaleTemps.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ZqLogger.h"

namespace {

CZqLogger logger("CertificateConfigSink");

const std::string kTempMark = ".tmp.";

bool isDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The target name of a temp file name ".<name>.tmp.<process>.<count>" whose process is
// not this one, or the empty text.
std::string staleTarget(const std::string& file, const std::string& ownProcess) {
    if (file.size() < 2 || file[0] != '.') return "";
    // The last mark counts, so a target may itself contain ".tmp.". For ".ca.pem.tmp.123.4" the
    // mark is at 7, the process is "123" and the target "ca.pem".
    const size_t mark = file.rfind(kTempMark);
    if (mark == std::string::npos || mark < 2) return "";
    const std::string rest = file.substr(mark + kTempMark.size());
    const size_t dot = rest.find('.');
    if (dot == std::string::npos) return "";
    const std::string process = rest.substr(0, dot);
    // A temp file with this process's number may still be in use by a write under way.
    if (!isDigits(process) || !isDigits(rest.substr(dot + 1)) || process == ownProcess)
        return "";
    return file.substr(1, mark - 1);
}

}  // namespace

int removeStaleTempsOf(const std::string& folder, const std::set<std::string>& names) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return 0;
    const std::string ownProcess = std::to_string(getpid());
    int removed = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string target = staleTarget(entry->d_name, ownProcess);
        if (target.empty() || !names.count(target)) continue;
        const std::string path = folder + entry->d_name;
        struct stat st;
        // lstat does not follow links, so a symbolic link with a matching name is left alone.
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (unlink(path.c_str()) == 0) {
            logger.zqWarn("Removed the stale temp file %s", path.c_str());
            ++removed;
        } else {
            logger.zqError("Could not remove the stale temp file %s: %s", path.c_str(),
                           std::strerror(errno));
        }
    }
    closedir(dir);
    return removed;
}
