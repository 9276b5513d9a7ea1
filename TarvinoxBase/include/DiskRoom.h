#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

class TreeMeasure;

/// The disk room that peers may make the device fill. Whatever the device writes on a
/// peer's word (a preset, a file put) leaves a reserve free on its file system, a share of
/// that file system's size (of its blocks, and of its files), and keeps the working
/// directory within a total; the logs, which go on after peers filled what they may, leave
/// half the reserve free. So a peer fills at most what the rule leaves it, and the device
/// still logs, and the rest of the device still writes, when it has.
///
/// A write whose length is announced before its bytes (a putfile's Begin) holds its room in
/// a Pledge from the start, so that two writers never count on the same free bytes; a write
/// of unknown length (a preset store) asks for room as it goes, a step at a time. What a
/// pledge holds counts as used until it is written or given back.
///
/// The working directory is measured a slice at a time, each slice on the turn of a writer
/// that asks for room, so that a measure of a large folder holds the others a slice at
/// most; until a measure ends, the one before stands, with every byte written through the
/// rule since it began.
///
/// Thread-safe: the log asks from any thread.
class DiskRoom {
public:
    /// The share of each file system kept free, in percent, unless set.
    static constexpr unsigned int kDefaultReservePercent = 10;
    /// The total of a device program's working directory unless set.
    static constexpr std::uintmax_t kDefaultTotalBytes = 256 * 1024 * 1024;
    /// What a pledge asks for at a time beyond what it holds: a writer of unknown length
    /// asks the file system about once a MiB, not once a write.
    static constexpr std::uintmax_t kStepBytes = 1024 * 1024;
    /// How long a measure of the working directory stands, from its end until the next one
    /// begins; the bytes written through the rule since it began are added to it.
    static constexpr std::chrono::milliseconds kMeasureAge{1000};
    /// The entries of the working directory a writer's turn reads at most.
    static constexpr std::size_t kEntriesPerTurn = 1024;
    /// A length that bounds nothing: of a write whose length is not known.
    static constexpr std::uintmax_t kAnyLength = std::numeric_limits<std::uintmax_t>::max();
    /// The refusal of a write the rule has no room for.
    static constexpr const char* kNoRoom = "Not enough disk space.";

    /// Room held for bytes about to be written: what is not written is given back when the
    /// pledge goes. Moves, never copies. A pledge made by default holds nothing and refuses
    /// nothing.
    class Pledge {
    public:
        Pledge() = default;
        ~Pledge() { Release(); }
        Pledge(Pledge&& other) noexcept;
        Pledge& operator=(Pledge&& other) noexcept;
        Pledge(const Pledge&) = delete;
        Pledge& operator=(const Pledge&) = delete;

        /// Counts `bytes` as written: taken from what the pledge holds, the rest asked of
        /// the rule. False, counting nothing, when the rule refuses them: they must not be
        /// written.
        bool Write(std::uintmax_t bytes);
        /// What it holds, not yet written.
        std::uintmax_t Held() const { return _held; }

    private:
        friend class DiskRoom;
        Pledge(DiskRoom* room, std::string path, dev_t device, std::uintmax_t most = kAnyLength)
            : _room(room), _path(std::move(path)), _device(device), _left(most) {}
        void Release();

        DiskRoom* _room = nullptr;
        std::string _path;  ///< where its bytes go
        dev_t _device = 0;  ///< the file system they go to
        std::uintmax_t _held = 0;
        std::uintmax_t _left = kAnyLength;  ///< what it may still write: it holds no more
    };

    /// The device's rule: every program writes through this one.
    static DiskRoom& Device();

    /// The default reserve, no total.
    DiskRoom();
    /// REQUIRES: no pledge of this rule is left.
    ~DiskRoom();
    DiskRoom(const DiskRoom&) = delete;
    DiskRoom& operator=(const DiskRoom&) = delete;

    /// Keeps `percent` of each file system free (at most 100): the logs keep half of it.
    void SetReserve(unsigned int percent);
    unsigned int ReservePercent() const;
    /// Keeps what is under `root` (on its file system; links are not followed) within
    /// `bytes`, counted in the blocks the files take, at least 4 KiB each (an empty file
    /// too); 0 sets no total. Measures the root whole on the caller's thread, holding no
    /// other caller meanwhile; the first writer to ask for room then begins the next
    /// measure.
    void SetTotal(std::uintmax_t bytes, const std::string& root);
    std::uintmax_t TotalBytes() const;
    /// SetTotal for the current working directory.
    void SetWorkingTotal(std::uintmax_t bytes);
    /// A device program's rule before its settings: the default reserve and the default
    /// total of its working directory. A setting refused later leaves them in force.
    void KeepDefaults();

    /// Room held for `bytes` to be written at `path` (a file, there or to be made): nothing
    /// when they would pass the reserve or the total.
    std::optional<Pledge> Hold(const std::string& path, std::uintmax_t bytes);
    /// A pledge that holds nothing yet, for at most `most` bytes at `path` that ask for room
    /// as they come: it never holds more than what is left of them to write.
    Pledge Open(const std::string& path, std::uintmax_t most = kAnyLength);
    /// Whether `bytes` could be held at `path` now.
    bool Fits(const std::string& path, std::uintmax_t bytes);
    /// What the root holds as the rule counts it: as last measured (after a turn of the
    /// measure under way), with what was written through pledges since that measure began.
    /// 0 without a total.
    std::uintmax_t Used();
    /// How many entries the measures of the root read so far: their cost, a turn at a time.
    std::uintmax_t EntriesRead() const;
    /// What a log file at `path` may still add: its file system's free space beyond half the
    /// reserve and beyond what pledges hold there. All bits set when it cannot be known.
    std::uintmax_t LogRoom(const std::string& path);
    /// LogRoom, less than 0 when the file system is short of it: by how much, so that a log
    /// can tell whether removing its own older files would make room. INTMAX_MAX when it
    /// cannot be known.
    std::intmax_t LogBalance(const std::string& path);

private:
    /// What the file system holding `path` (or its nearest folder that is there) has.
    struct Space {
        bool known = false;
        dev_t device = 0;
        std::uintmax_t size = 0;       ///< bytes
        std::uintmax_t available = 0;  ///< bytes an unprivileged writer may still take
        std::uintmax_t files = 0;      ///< inodes; 0 when it does not count them
        std::uintmax_t freeFiles = 0;
    };
    static Space SpaceAt(const std::string& path);
    /// Under _mutex: whether `bytes` more fit beside what is held.
    bool Admits(const Space& space, std::uintmax_t bytes);
    /// Under _mutex: Used(), after a turn of the measure under way, or the next one due.
    std::uintmax_t UsedLocked();
    /// Under _mutex: `bytes` more, or fewer, held by `pledge`.
    void Add(Pledge& pledge, std::uintmax_t bytes);
    void Remove(Pledge& pledge, std::uintmax_t bytes);
    /// Pledge::Write's work.
    bool Take(Pledge& pledge, std::uintmax_t bytes);

    mutable std::mutex _mutex;
    unsigned int _reservePercent = kDefaultReservePercent;
    std::uintmax_t _totalBytes = 0;
    std::string _root;
    std::uintmax_t _pledged = 0;                  ///< held by every pledge
    std::map<dev_t, std::uintmax_t> _pledgedOn;  ///< held, per file system
    std::uintmax_t _written = 0;  ///< written through pledges, ever
    std::chrono::steady_clock::time_point _measuredAt;  ///< when the last measure ended
    std::uintmax_t _used = 0;       ///< the root's blocks at the last measure
    std::uintmax_t _usedFrom = 0;   ///< _written when that measure began
    std::unique_ptr<TreeMeasure> _measure;  ///< the measure under way, if any
    std::uintmax_t _measureFrom = 0;        ///< _written when it began
    std::uintmax_t _entriesRead = 0;        ///< by every measure
};
