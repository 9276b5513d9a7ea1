// Resolve over arbitrary bytes against a root that holds symbolic links leading out of
// it: every path it accepts lies under the root. The root is made under the temp folder
// on the first input (the log's set-up owns LLVMFuzzerInitialize) and removed at exit.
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

std::string g_made;  ///< the temp folder

void RemoveRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(g_made, ignored);
}

/// The adapter, rooted in a fresh folder with an escaping link at its top and one below.
Tarvinox::FileSystemImpl& Files() {
    static std::unique_ptr<Tarvinox::FileSystemImpl> files = []() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zq-resolve-fuzz.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        g_made = pattern;
        std::atexit(RemoveRoot);
        const std::filesystem::path root(pattern);
        std::filesystem::create_directory(root / "sub");
        std::filesystem::create_directory_symlink("/", root / "up");
        std::filesystem::create_directory_symlink("../..", root / "sub" / "back");
        if (chdir(root.c_str()) != 0) std::abort();
        auto made = std::make_unique<Tarvinox::FileSystemImpl>();
        if (made->Root().empty()) std::abort();
        return made;
    }();
    return *files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Tarvinox::FileSystemImpl& files = Files();
    const std::string& root = files.Root();
    const std::optional<std::string> resolved = files.Resolve(std::string(reinterpret_cast<const char*>(data), size));
    if (!resolved) return 0;
    const bool under = *resolved == root || resolved->compare(0, root.size() + 1, root + "/") == 0;
    if (!under) std::abort();
    return 0;
}
