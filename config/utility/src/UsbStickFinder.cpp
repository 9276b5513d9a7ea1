#include "UsbStickFinder.h"

#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "ConfigConstants.h"
#include "GlobalUtility.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("GlobalUtility");

bool isFolderLink(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// A stick is a folder of its own under the mount folder: a link there would take what is
// read from or written to the stick somewhere else.
bool isStickFolder(const std::string& folder) {
    struct stat st;
    return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A name taken from a caller must stay inside a stick's folder.
bool isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

}  // namespace

UsbStickFinder::UsbStickFinder(std::string mountDir) : _mountDir(std::move(mountDir)) {}

std::string UsbStickFinder::lastInserted() const {
    DIR* dir = opendir(_mountDir.c_str());
    if (!dir) return "";
    std::vector<std::string> sticks;
    while (const dirent* entry = readdir(dir)) {
        if (isFolderLink(entry->d_name)) continue;
        const std::string folder = _mountDir + entry->d_name;
        if (isStickFolder(folder)) sticks.push_back(folder);
    }
    closedir(dir);
    return findLastUsbInserted(sticks);
}

bool UsbStickFinder::findFile(std::string& name) const {
    if (!isPlainFileName(name)) {
        logger.zqError("GlobalUtility::checkIfUsbFileExists refused file name: %s", name.c_str());
        return false;
    }
    DIR* dir = opendir(_mountDir.c_str());
    if (!dir) return false;
    std::vector<std::string> holders;
    while (const dirent* entry = readdir(dir)) {
        if (isFolderLink(entry->d_name)) continue;
        const std::string folder = _mountDir + entry->d_name;
        if (isStickFolder(folder) && GlobalUtility::checkPath(folder + "/" + name))
            holders.push_back(folder);
    }
    closedir(dir);
    name = findLastUsbInserted(holders) + "/" + name;
    return !holders.empty();
}
