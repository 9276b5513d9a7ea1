#pragma once

// Removes files and folders without ever following a symbolic link: a link is removed
// itself, and whatever it names stays. Links among the folders above the path given are
// followed, as everywhere else.

#include <string>

class PathRemover {
public:
    PathRemover() = delete;

    /// Removes whatever lies at `path`: a folder with everything below it, anything else (a
    /// link included) itself. True when nothing is left there (nothing there to begin with
    /// counts); false, logged and with errno telling why, when something could not be
    /// removed (everything else still goes).
    static bool remove(const std::string& path);
    /// Empties the folder `folder`: every entry, hidden ones (names beginning with ".")
    /// included, goes as remove() removes it; the folder stays. A link or any other file at
    /// `folder` itself is removed, not followed. True when they are gone (or there is
    /// nothing at `folder`); false as for remove().
    static bool removeEntries(const std::string& folder);
};
