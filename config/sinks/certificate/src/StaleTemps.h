#pragma once

// The temp files that a writer killed between creating and renaming one leaves in a folder
// shared with the system's own files, where only the temp files of named targets may go.

#include <set>
#include <string>

/// Removes from `folder` (ending in "/") the temp files ".<name>.tmp.<process>.<count>" of
/// the target names `names`: regular files, never one of this process, never a file of
/// any other name. Returns how many were removed.
int removeStaleTempsOf(const std::string& folder, const std::set<std::string>& names);
