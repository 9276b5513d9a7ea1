#include "DiskRoom.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <system_error>

#include "TreeMeasure.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kAll = std::numeric_limits<std::uintmax_t>::max();

/// a + b, or all bits set when that would not fit.
std::uintmax_t Sum(std::uintmax_t a, std::uintmax_t b) {
    return a > kAll - b ? kAll : a + b;
}

/// `percent` of `whole`, divided by `divisor`.
std::uintmax_t Share(std::uintmax_t whole, unsigned int percent, unsigned int divisor = 1) {
    return whole / 100 * percent / divisor + whole % 100 * percent / 100 / divisor;
}

}  // namespace

DiskRoom::DiskRoom() = default;

DiskRoom::~DiskRoom() = default;

DiskRoom& DiskRoom::Device() {
    // Never destroyed: a pledge of a file system adapter that outlives static destruction
    // still gives its room back to a rule that is there.
    static DiskRoom* const device = new DiskRoom();
    return *device;
}

DiskRoom::Pledge::Pledge(Pledge&& other) noexcept
    : _room(other._room), _path(std::move(other._path)), _device(other._device), _held(other._held), _left(other._left) {
    other._room = nullptr;
    other._held = 0;
}

DiskRoom::Pledge& DiskRoom::Pledge::operator=(Pledge&& other) noexcept {
    if (this == &other) return *this;
    Release();
    _room = other._room;
    _path = std::move(other._path);
    _device = other._device;
    _held = other._held;
    _left = other._left;
    other._room = nullptr;
    other._held = 0;
    return *this;
}

bool DiskRoom::Pledge::Write(std::uintmax_t bytes) {
    return _room == nullptr || _room->Take(*this, bytes);
}

void DiskRoom::Pledge::Release() {
    if (_room == nullptr || _held == 0) return;
    std::lock_guard<std::mutex> lock(_room->_mutex);
    _room->Remove(*this, _held);
}

void DiskRoom::SetReserve(unsigned int percent) {
    std::lock_guard<std::mutex> lock(_mutex);
    _reservePercent = std::min(percent, 100u);
}

unsigned int DiskRoom::ReservePercent() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _reservePercent;
}

void DiskRoom::SetTotal(std::uintmax_t bytes, const std::string& root) {
    std::uintmax_t from = 0;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        from = _written;
    }
    // Measured outside the lock: what is written meanwhile counts beside it.
    TreeMeasure measure(bytes != 0 ? root : std::string());
    while (!measure.Step(kEntriesPerTurn)) {
    }
    std::lock_guard<std::mutex> lock(_mutex);
    _totalBytes = bytes;
    _root = root;
    _measure.reset();
    _used = measure.Bytes();
    _usedFrom = from;
    // It stands until the first writer to ask begins the next, which sees what was put
    // there since, a slice at a time.
    _measuredAt = std::chrono::steady_clock::now() - kMeasureAge;
    _entriesRead = Sum(_entriesRead, measure.Entries());
}

void DiskRoom::SetWorkingTotal(std::uintmax_t bytes) {
    std::error_code error;
    const fs::path root = fs::current_path(error);
    SetTotal(bytes, error ? std::string(".") : root.string());
}

void DiskRoom::KeepDefaults() {
    SetReserve(kDefaultReservePercent);
    SetWorkingTotal(kDefaultTotalBytes);
}

std::uintmax_t DiskRoom::EntriesRead() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _entriesRead;
}

std::uintmax_t DiskRoom::TotalBytes() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _totalBytes;
}

std::optional<DiskRoom::Pledge> DiskRoom::Hold(const std::string& path, std::uintmax_t bytes) {
    const Space space = SpaceAt(path);
    std::lock_guard<std::mutex> lock(_mutex);
    if (!Admits(space, bytes)) return std::nullopt;
    Pledge pledge(this, path, space.device);
    Add(pledge, bytes);
    return pledge;
}

DiskRoom::Pledge DiskRoom::Open(const std::string& path, std::uintmax_t most) {
    return Pledge(this, path, SpaceAt(path).device, most);
}

bool DiskRoom::Fits(const std::string& path, std::uintmax_t bytes) {
    const Space space = SpaceAt(path);
    std::lock_guard<std::mutex> lock(_mutex);
    return Admits(space, bytes);
}

std::uintmax_t DiskRoom::LogRoom(const std::string& path) {
    const std::intmax_t balance = LogBalance(path);
    if (balance == std::numeric_limits<std::intmax_t>::max()) return kAll;
    return balance > 0 ? static_cast<std::uintmax_t>(balance) : 0;
}

std::intmax_t DiskRoom::LogBalance(const std::string& path) {
    constexpr auto kMost = static_cast<std::uintmax_t>(std::numeric_limits<std::intmax_t>::max());
    const Space space = SpaceAt(path);
    if (!space.known) return std::numeric_limits<std::intmax_t>::max();
    std::lock_guard<std::mutex> lock(_mutex);
    const auto held = _pledgedOn.find(space.device);
    const std::uintmax_t kept = Sum(Share(space.size, _reservePercent, 2), held != _pledgedOn.end() ? held->second : 0);
    if (space.available >= kept) return static_cast<std::intmax_t>(std::min(space.available - kept, kMost));
    return -static_cast<std::intmax_t>(std::min(kept - space.available, kMost));
}

DiskRoom::Space DiskRoom::SpaceAt(const std::string& path) {
    // A file still to be made is on its folder's file system.
    fs::path at = path.empty() ? fs::path(".") : fs::path(path);
    for (;;) {
        struct statvfs system {};
        struct stat status {};
        if (::statvfs(at.c_str(), &system) == 0 && ::stat(at.c_str(), &status) == 0) {
            const std::uintmax_t unit = system.f_frsize != 0 ? system.f_frsize : system.f_bsize;
            Space space;
            space.known = true;
            space.device = status.st_dev;
            space.size = static_cast<std::uintmax_t>(system.f_blocks) * unit;
            space.available = static_cast<std::uintmax_t>(system.f_bavail) * unit;
            space.files = system.f_files;
            space.freeFiles = system.f_favail;
            return space;
        }
        if (errno != ENOENT && errno != ENOTDIR) return Space();
        fs::path parent = at.parent_path();
        if (parent.empty()) parent = ".";
        if (parent == at) return Space();
        at = parent;
    }
}

bool DiskRoom::Admits(const Space& space, std::uintmax_t bytes) {
    if (space.known) {
        const auto held = _pledgedOn.find(space.device);
        const std::uintmax_t kept = Sum(Share(space.size, _reservePercent), held != _pledgedOn.end() ? held->second : 0);
        if (space.available < Sum(kept, bytes)) return false;
        // A flood of empty files takes no blocks, but every file takes an inode.
        if (space.files > 0 && space.freeFiles <= Share(space.files, _reservePercent)) return false;
    }
    return _totalBytes == 0 || Sum(Sum(UsedLocked(), _pledged), bytes) <= _totalBytes;
}

std::uintmax_t DiskRoom::Used() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _totalBytes == 0 ? 0 : UsedLocked();
}

std::uintmax_t DiskRoom::UsedLocked() {
    if (_root.empty()) return 0;
    if (!_measure && std::chrono::steady_clock::now() - _measuredAt >= kMeasureAge) {
        _measure = std::make_unique<TreeMeasure>(_root);
        _measureFrom = _written;
    }
    if (_measure) {
        const std::uintmax_t before = _measure->Entries();
        const bool ended = _measure->Step(kEntriesPerTurn);
        _entriesRead = Sum(_entriesRead, _measure->Entries() - before);
        if (ended) {
            // A measure cut short by a folder it could not read would count too little:
            // the one before stands until the next.
            if (_measure->Whole()) {
                _used = _measure->Bytes();
                _usedFrom = _measureFrom;
            }
            _measure.reset();
            _measuredAt = std::chrono::steady_clock::now();
        }
    }
    // A byte written since the standing measure began may be in it as well: counted twice
    // rather than not at all.
    return Sum(_used, _written - _usedFrom);
}

void DiskRoom::Add(Pledge& pledge, std::uintmax_t bytes) {
    pledge._held += bytes;
    _pledged += bytes;
    _pledgedOn[pledge._device] += bytes;
}

void DiskRoom::Remove(Pledge& pledge, std::uintmax_t bytes) {
    pledge._held -= bytes;
    _pledged -= bytes;
    auto on = _pledgedOn.find(pledge._device);
    on->second -= bytes;
    if (on->second == 0) _pledgedOn.erase(on);
}

bool DiskRoom::Take(Pledge& pledge, std::uintmax_t bytes) {
    const Space space = pledge._held < bytes ? SpaceAt(pledge._path) : Space();
    std::lock_guard<std::mutex> lock(_mutex);
    if (pledge._held < bytes) {
        const std::uintmax_t missing = bytes - pledge._held;
        // A step ahead, but none past what is left to write: room it will never write
        // would keep others' writes out meanwhile.
        const std::uintmax_t ahead = pledge._left > pledge._held ? pledge._left - pledge._held : 0;
        const std::uintmax_t step = std::max(missing, std::min(ahead, kStepBytes));
        std::uintmax_t more = step;
        if (!Admits(space, more)) {
            // Less than a step may still fit where a step does not.
            more = missing;
            if (more == step || !Admits(space, more)) return false;
        }
        Add(pledge, more);
    }
    Remove(pledge, bytes);
    pledge._left -= std::min(pledge._left, bytes);
    _written += bytes;
    return true;
}
