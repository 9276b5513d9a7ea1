// Checks preset names as peers send them: every accepted name stays below the presets
// folder, whatever bytes it is made of.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ConsoleText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    if (!ConsoleText::IsValidPresetName(name)) return 0;
    const std::filesystem::path normal = (std::filesystem::path("Presets") / name).lexically_normal();
    if (normal.is_absolute() || normal.empty() || *normal.begin() != "Presets" ||
        name.find('\0') != std::string::npos)
        std::abort();
    for (const auto& part : normal) {
        if (part == "..") std::abort();
    }
    return 0;
}
