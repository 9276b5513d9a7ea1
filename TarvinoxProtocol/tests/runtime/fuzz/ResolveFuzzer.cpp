// Resolve over arbitrary bytes against a root that holds a symbolic link leading out of
// it: every path it accepts lies under the root.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "FileSystemImpl.h"

namespace {

std::unique_ptr<Tarvinox::FileSystemImpl> g_files;
std::string g_root;
std::string g_made;  ///< the temp folder, removed at exit

void RemoveRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(g_made, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zq-resolve-fuzz.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    g_made = pattern;
    std::atexit(RemoveRoot);
    const std::filesystem::path root(pattern);
    std::filesystem::create_directory(root / "sub");
    std::filesystem::create_directory_symlink("/", root / "up");
    std::filesystem::create_directory_symlink("../..", root / "sub" / "back");
    if (chdir(root.c_str()) != 0) std::abort();
    g_files = std::make_unique<Tarvinox::FileSystemImpl>();
    g_root = g_files->Root();
    if (g_root.empty()) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> resolved = g_files->Resolve(path);
    if (!resolved) return 0;
    const bool under = *resolved == g_root || resolved->compare(0, g_root.size() + 1, g_root + "/") == 0;
    if (!under) std::abort();
    return 0;
}
