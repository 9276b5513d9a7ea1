#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// The blocks everything under a folder takes on the folder's file system, at least 4 KiB
/// an entry (an empty file still takes a file and a name), read a slice at a time: a large
/// folder is measured across many turns, each of bounded work. Another file system mounted
/// below the folder is not entered, links are not followed.
///
/// Whatever the depth of the tree, a measure holds at most kOpenFolders folders open, the
/// root and the deepest ones on the way to where it reads, each read a block of entries at
/// a time into a buffer of its own made with the measure, and keeps nothing else of the
/// folders above them: no memory is taken as it goes, and every entry is looked at through
/// its folder's descriptor, by a name without a folder. A
/// folder closed on the way down is found again on the way back up, as the ".." of the
/// one below it, and read again from its start up to that one (those entries count again
/// as read). When a folder was moved meanwhile, so that the way back up no longer leads to
/// the one it was left for, or to the root, the measure ends, not whole.
class TreeMeasure {
public:
    /// What an entry counts for at least.
    static constexpr std::uintmax_t kEntryBytes = 4096;
    /// The folders a measure holds open at most, the root's included.
    static constexpr std::size_t kOpenFolders = 16;
    /// What a folder's buffer of entries holds.
    static constexpr std::size_t kBlockBytes = 4096;

    /// A measure of `root` that has read nothing yet; a root that is not there measures 0.
    explicit TreeMeasure(const std::string& root);
    ~TreeMeasure();
    TreeMeasure(const TreeMeasure&) = delete;
    TreeMeasure& operator=(const TreeMeasure&) = delete;

    /// Reads at most `entries` more entries. True once the measure ended: the whole folder
    /// read, or a folder in it could not be read (Whole() tells which).
    bool Step(std::size_t entries);
    /// Whether the measure read everything under the root.
    bool Whole() const { return _ended && _whole; }
    /// What the entries read so far take.
    std::uintmax_t Bytes() const { return _bytes; }
    /// How many entries were read so far, the root included.
    std::uintmax_t Entries() const { return _entries; }

private:
    /// A folder open for reading, `depth` levels below the root, and its entries read into
    /// `block` from `at` to `filled`.
    struct Folder {
        int descriptor;
        std::size_t depth;
        std::uint64_t* block;
        std::size_t filled;
        std::size_t at;
    };

    /// Opens the folder `name` in the deepest one open, to be read next.
    void Descend(const char* name);
    /// Leaves the deepest folder open, read to its end, for the one above it.
    void Ascend();
    /// Takes `descriptor`, a folder `depth` levels below the root, as the deepest open.
    void Open(int descriptor, std::size_t depth);
    /// Closes the folder open at `index`, giving its buffer back.
    void Close(std::size_t index);
    void End(bool whole);

    std::vector<std::uint64_t> _blocks;  ///< the folders' buffers
    std::vector<std::uint64_t*> _free;   ///< those no folder open uses
    std::vector<Folder> _open;  ///< the root, then the deepest folders on the way, shallowest first
    dev_t _device = 0;          ///< the root's file system
    ino_t _root = 0;            ///< the root's own number on it
    bool _seeking = false;      ///< the deepest folder was found again: read up to the one left
    ino_t _left = 0;            ///< the folder left, while seeking
    bool _ended = false;
    bool _whole = true;
    std::uintmax_t _bytes = 0;
    std::uintmax_t _entries = 0;
};
