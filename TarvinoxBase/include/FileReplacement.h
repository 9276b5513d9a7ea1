#pragma once

#include <functional>
#include <string>

/// A file written beside the one it replaces, in the same folder, under a name of its own
/// that no peer can give (it holds a control character, for which every peer path and name
/// is refused), and given the name only once it is whole on the disk: whatever ends the
/// write early (a refusal, a full disk, a closed connection), the file it would replace
/// stays as it was, and readers of it read it whole until the rename. A write cut short
/// by the end of the process (a kill, a power cut) leaves its file behind; nothing but
/// the sweep at start-up removes it.
namespace FileReplacement {

/// Creates `path` anew as an empty file of the process's usual mode; false when it cannot,
/// or something (a link, another file) is there.
bool CreateNew(const std::string& path);
/// Whether the bytes of the closed file at `path` reached the disk.
bool Synced(const std::string& path);
/// Removes every entry under `folder` whose name begins with `prefix`, folders excepted;
/// links are not followed. `removed` hears the path of each one removed.
void Sweep(const std::string& folder, const std::string& prefix,
           const std::function<void(const std::string& path)>& removed);

}  // namespace FileReplacement
