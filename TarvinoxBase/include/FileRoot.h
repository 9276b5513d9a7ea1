#pragma once

#include <sys/types.h>

#include <string>

/// A folder that paths are taken beneath, the one seam through which files a peer or
/// another program can touch are opened, made, renamed, removed and listed. Every part of
/// a path is resolved inside the folder in the same step as its open, so that no part
/// leads out, whether it was a link all along or another program swaps a folder for one
/// meanwhile: openat2 with RESOLVE_BENEATH where the kernel has it, else a walk of
/// descriptors one part at a time, each opened without following a link (a link is read
/// and its target walked in turn, from the folder that holds it). A link whose target
/// stays beneath the folder is followed on the way, however it is written: relative, up
/// and back through "..", or from the file system's root (its parts are then taken by name
/// until they come back to the folder's own real name, and walked beneath it from there;
/// nothing outside is opened on the way). A path's last part is never followed
/// (RegularFile), but by LocateTarget and OpenOwn while it stays beneath, and what is made,
/// renamed or removed there is so through the descriptor of the folder that holds it (Place).
///
/// The folder itself is opened by the name it is given: that name is the operator's (the
/// working directory, a setting). A folder the program holds from inside its working
/// directory is taken beneath it instead (Hold). Moves, never copies.
class FileRoot {
public:
    /// Where a path's last part lies: the folder that holds it, opened beneath the root,
    /// and the part's name in it. Moves, never copies.
    class Place {
    public:
        Place() = default;
        ~Place();
        Place(Place&& other) noexcept;
        Place& operator=(Place&& other) noexcept;
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;

        /// Whether the folder was opened and the path has a last part.
        bool IsOpen() const { return _folder >= 0 && !_name.empty(); }
        /// The folder's descriptor, for the *at calls; -1 when not open.
        int Folder() const { return _folder; }
        const std::string& Name() const { return _name; }
        /// Why it is not open (errno: EXDEV when a part of the path leads out); 0 when open.
        int Error() const { return _error; }

    private:
        friend class FileRoot;
        int _folder = -1;
        std::string _name;
        int _error = 0;
    };

    /// Holds no folder, until Hold opens one.
    FileRoot() = default;
    /// Opens `folder`; IsOpen tells, and errno why not.
    explicit FileRoot(const std::string& folder);
    ~FileRoot();
    FileRoot(FileRoot&& other) noexcept;
    FileRoot& operator=(FileRoot&& other) noexcept;
    FileRoot(const FileRoot&) = delete;
    FileRoot& operator=(const FileRoot&) = delete;

    bool IsOpen() const { return _descriptor >= 0; }
    /// Whether `path` lies inside the folder it is taken from: relative, and no part of it
    /// going up. Such a path of the program's own lies where peers and other programs put
    /// files (its working directory), and is taken beneath it; any other is the operator's.
    static bool Inside(const std::string& path);

    /// Holds the folder `folder` (a log's), and keeps it while it is there, wherever its
    /// name leads now: another program that swaps the name for a link has nothing taken
    /// beneath the link. A folder inside the working directory (Inside), where other
    /// programs put files, is taken beneath it whenever it is taken (the first time, at
    /// each hold while it is missing, and once it is removed): the way to it as OpenFolder
    /// takes a path from the working directory, and its own name never a link; so a link
    /// another program puts there leads nowhere, and rm -rf, then mkdir, of it or of a
    /// folder above it takes effect. Any other is the operator's: opened by its name until
    /// it opens (a link there followed); once it is removed, only a real folder made again
    /// at its place is taken, under its own name in the folder that held it (held from the
    /// first open, and opened again by its real name once it was removed too), never a link
    /// there. Another name starts anew. Whether it kept the one it held.
    bool Hold(const std::string& folder);
    /// The name it was opened by.
    const std::string& Path() const { return _path; }
    /// The root's own descriptor, for the *at calls on a name in it; -1 when not open.
    int Descriptor() const { return _descriptor; }

    /// The folder `relative` names beneath the root ("", "." or "/" for the root itself),
    /// opened for reading (close-on-exec): -1 with errno otherwise (EXDEV when a part of it
    /// leads out, ELOOP for too many links, ENOTDIR, ENOENT ...).
    int OpenFolder(const std::string& relative) const;
    /// The folder holding `relative`'s last part, opened beneath the root, and that part's
    /// name: not open (errno set) when the folder cannot be, or the path has no last part
    /// (the root itself, a "." or ".." at its end).
    Place Locate(const std::string& relative) const;
    /// Where `relative` leads: as Locate, but a link at its last part is followed as one on
    /// the way is, while its target stays beneath the root, however it is written, to the
    /// place of what it names (there or not yet). Not open with EXDEV when it leads out
    /// (ELOOP for too many links). Another program may still put a link at the name found:
    /// what is opened there is opened without following one (RegularFile).
    Place LocateTarget(const std::string& relative) const;
    /// Opens the regular file `relative` names beneath the root, as RegularFile::OpenAt
    /// opens it in its folder (never through a link at its own name, never waiting): the
    /// descriptor, or -1 with errno.
    int OpenFile(const std::string& relative, int flags, mode_t mode = 0666) const;
    /// Opens the program's own file `path` (one its settings name: a certificate, a key)
    /// for reading, when it is a regular file, never waiting. A path inside the working
    /// directory (Inside), where other programs put files, is resolved beneath it at each
    /// open, no part of it leading out: a link at its own name is followed too (LocateTarget),
    /// as one on the way is, while its target stays beneath, since an operator may name a
    /// file through one. Any other path is the operator's: opened by its name, links
    /// followed. The descriptor (close-on-exec), or -1 with errno (ENOENT: nothing there;
    /// EXDEV: it leads out; EINVAL: no regular file).
    static int OpenOwn(const std::string& path);
    /// Removes what `relative` names beneath the root, when it is no folder (a link there
    /// is removed, not what it leads to). False, with errno, when nothing was removed.
    bool Remove(const std::string& relative) const;

    /// Resolves with the walk alone, as where the kernel has no openat2: for tests of the
    /// walk on a kernel that has it. Affects the whole process.
    static void WalkOnly(bool walk);

private:
    /// How the folder held was taken, and so how it is taken again once removed.
    enum class Taken { kNot, kByName, kBeneath };
    static constexpr int kNoPlace = -1;

    /// Keeps the folder held while it is still in a folder; once removed, takes it again
    /// (see Hold). Whether it kept it.
    bool Keep();
    /// Opens the folder held, as it is taken the first time or again (see Hold).
    void Take();
    /// Opens the operator's folder by its name, and finds its place.
    void TakeByName();
    void Close();

    std::string _path;
    int _descriptor = -1;
    /// Where the operator's folder held is taken again: the folder that held it, its name
    /// there, and that folder's own real name; kNoPlace and empty names when unknown.
    int _place = kNoPlace;
    std::string _placeName;
    std::string _placePath;
    Taken _taken = Taken::kNot;
};
