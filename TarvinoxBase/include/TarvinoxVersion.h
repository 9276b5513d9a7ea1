#pragma once

#include <string>

/// Release of the protocol programs, as their banners show it.
constexpr const char* kTarvinoxVersion = "1.3.0";
/// Build number of that release.
constexpr unsigned int kTarvinoxBuild = 99;

/// The release as the banners write it: "1.3.0 (Build 99)".
inline std::string TarvinoxVersionText() {
    return std::string(kTarvinoxVersion) + " (Build " + std::to_string(kTarvinoxBuild) + ")";
}
