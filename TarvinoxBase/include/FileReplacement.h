#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

class FileRoot;

/// A file written beside the one it replaces, in the same folder, under a name of its own
/// that no peer can give (it holds a control character, for which every peer path and name
/// is refused), and given the name only once it is whole on the disk: whatever ends the
/// write early (a refusal, a full disk, a closed connection), the file it would replace
/// stays as it was, and readers of it read it whole until the rename. A write cut short
/// by the end of the process (a kill, a power cut) leaves its file behind; nothing but
/// the sweep at start-up removes it.
namespace FileReplacement {

/// The new file, written through the descriptor that made it exclusively and never
/// opened again by name: another program that swaps the name for a link meanwhile has
/// nothing written, or its mode set, through that link, and its swap is not renamed into
/// place. Moves, never copies. Unless it replaced its target, its name is removed when it
/// goes.
class NewFile {
public:
    /// Makes `name` anew, in the folder open at `folder` (which it keeps a descriptor of),
    /// as an empty file of the process's usual mode; nothing is made when something (a
    /// link, another file) is there. IsOpen tells, and errno why not.
    NewFile(int folder, std::string name);
    /// NewFile for the path's last part in its folder, opened by its name: for the
    /// operator's own folders.
    explicit NewFile(const std::string& path);
    ~NewFile();
    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&& other) noexcept;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    /// Whether the file was made and takes writes yet (not synced, nor failed to be).
    bool IsOpen() const { return _descriptor >= 0 && !_synced; }
    /// Its name in its folder.
    const std::string& Name() const { return _name; }
    /// Gives the file the permission bits of `mode`.
    bool SetMode(mode_t mode);
    /// Writes all `size` bytes at the file's end; false when they were not all written
    /// (the file is then not whole, and Replace refuses it).
    bool Write(const void* bytes, std::size_t size);
    /// Makes sure what was written is on the disk, and takes no more writes: false when a
    /// write or the sync failed, or it was not open. The descriptor stays open until the
    /// file goes: meanwhile no other file takes its number on the disk, so that a file or a
    /// link another program makes and swaps in at its name is never taken for it (Replace).
    bool Sync();
    /// Gives `target`, a name in the file's folder, the file, by renaming it over `target`:
    /// only after a Sync that
    /// succeeded, and while its name still names this file. False, `target` left as it
    /// was, otherwise: what another program swapped in at the name never takes the
    /// target's place, whenever it swapped.
    bool Replace(const std::string& target);

private:
    /// Whether `name`, in the file's folder, names this file (not a link to it).
    bool Names(const std::string& name) const;
    /// Removes the file's name, unless it is empty.
    void Unlink();
    /// Closes the descriptor, if open; false when the close failed.
    bool CloseDescriptor();

    int _folder = -1;       ///< the folder it is made in; -1 once moved from
    std::string _name;      ///< empty once moved from or renamed into place
    int _descriptor = -1;   ///< -1 once closed (when it goes, or failed to sync)
    bool _failed = false;   ///< a write or a sync failed
    bool _synced = false;   ///< Sync succeeded
    dev_t _device = 0;      ///< the file's, as made
    ino_t _inode = 0;
};

/// Removes every entry under `folder` whose name begins with `prefix`, folders excepted,
/// through the descriptors of the folders beneath it (FileRoot): no link is followed, and
/// nothing outside is touched, whatever another program swaps in meanwhile. `removed`
/// hears the path of each one removed.
void Sweep(const std::string& folder, const std::string& prefix,
           const std::function<void(const std::string& path)>& removed);
/// Sweep of the folder `relative` names beneath `root` (FileRoot::OpenFolder): its path is
/// resolved beneath the root, links that stay beneath followed. `removed` hears each path
/// from `relative` (from the root's own name when `relative` is empty).
void Sweep(const FileRoot& root, const std::string& relative, const std::string& prefix,
           const std::function<void(const std::string& path)>& removed);

}  // namespace FileReplacement
