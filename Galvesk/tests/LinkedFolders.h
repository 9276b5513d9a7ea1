#pragma once

// What another program, or the operator, makes of one of the device's folders and the
// folders under it: links leading elsewhere, or to the same folders kept inside the working
// directory, written absolute or relative. A table of cases for the readers that take their
// files from there. Header only.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace galvesktest {

struct LinkedFolders {
    std::string what;
    std::vector<std::pair<std::string, std::string>> links;  ///< name, target
    bool inside;                                              ///< whether every link stays inside
};

/// The cases for `folder` of the working directory and the folders `under` it: the folder,
/// or each folder under it, a link to its like in `away` (elsewhere), or to its like in
/// "Kept/`folder`" (inside: absolute, relative).
inline std::vector<LinkedFolders> LinkedFolderCases(const std::string& folder, const std::vector<std::string>& under,
                                                    const std::string& away) {
    const std::string kept = std::filesystem::current_path().string() + "/Kept/" + folder;
    LinkedFolders elsewhere{"the folders under " + folder + " links elsewhere", {}, false};
    LinkedFolders inside{"the folders under " + folder + " links inside", {}, true};
    for (std::size_t i = 0; i < under.size(); ++i) {
        const std::string name = folder + "/" + under[i];
        elsewhere.links.emplace_back(name, away + "/" + under[i]);
        // Absolute and relative by turns.
        inside.links.emplace_back(name, i % 2 == 0 ? kept + "/" + under[i] : "../Kept/" + name);
    }
    return {
        {folder + " a link elsewhere", {{folder, away}}, false},
        elsewhere,
        {folder + " an absolute link inside", {{folder, kept}}, true},
        {folder + " a relative link inside", {{folder, "Kept/" + folder}}, true},
        inside,
    };
}

/// Puts the links of `linked` in place of `folder` and what was under it; false when one
/// could not be made.
inline bool MakeLinks(const std::string& folder, const LinkedFolders& linked) {
    std::filesystem::remove_all(folder);
    for (const auto& link : linked.links) {
        const std::filesystem::path parent = std::filesystem::path(link.first).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent);
        if (::symlink(link.second.c_str(), link.first.c_str()) != 0) return false;
    }
    return true;
}

}  // namespace galvesktest
