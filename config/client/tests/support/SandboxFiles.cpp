#include "SandboxFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "SandboxGuard.h"

namespace quessatest {

namespace {

void makeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (access(folder.c_str(), F_OK) != 0 && mkdir(folder.c_str(), 0755) != 0) {
            throw std::runtime_error("cannot create " + folder);
        }
    }
}

}  // namespace

void placeFile(const std::string& path) {
    zqtest::requireSandbox("placing device files");
    makeFolders(path);
    std::ofstream(path) << "test content\n";
}

void removeFile(const std::string& path) {
    zqtest::requireSandbox("removing device files");
    unlink(path.c_str());
}

}  // namespace quessatest
