#pragma once

// Instructions a piece of this program runs, counted the same whatever else the machine
// does: by the processor's own counter where the kernel lets a process read it
// (perf_event_open), else by running this program again under callgrind, which counts only
// inside one named function.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace linecost {

/// The user-space instructions this thread runs, from the processor's counter. Most
/// virtual machines offer none: then Available() is false.
class HardwareCounter {
public:
    HardwareCounter();
    ~HardwareCounter();
    HardwareCounter(const HardwareCounter&) = delete;
    HardwareCounter& operator=(const HardwareCounter&) = delete;

    bool Available() const { return _fd >= 0; }
    /// Zeroes the count and starts counting.
    void Start();
    /// Stops counting; the instructions since Start.
    uint64_t Stop();

private:
    int _fd = -1;
};

/// Runs `program` with `arguments` under callgrind, collecting only inside the functions
/// whose names begin with `function` (the compiler may add a suffix to a copy it made): the
/// instructions counted there, or nothing when valgrind is missing or the run failed.
std::optional<uint64_t> CallgrindCount(const std::string& program, const std::vector<std::string>& arguments,
                                       const std::string& function);

}  // namespace linecost
