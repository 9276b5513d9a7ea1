#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

/// A category of device events.
struct TarvinoxEventCategory {
    uint32_t id;
    std::string name;
};

/// The definition of one device event.
struct TarvinoxEventDescriptor {
    uint32_t id;
    uint32_t second;
    uint32_t third;
    std::string text;
};

/// One event that happened.
struct TarvinoxEventRecord {
    uint32_t sequence;  ///< 1 for the first record after construction or Init
    uint32_t id;
    time_t stamp;       ///< seconds since 1970
    std::vector<std::string> values;
};

/// An event the device raises by itself every `interval` seconds.
struct TarvinoxEventSimulation {
    int64_t due;        ///< seconds since 1970, 0 until first scheduled; 64 bits, so a long
                        ///< interval never wraps it into the past where time_t has 32
    uint32_t interval;  ///< seconds
    uint32_t value;
    std::string path;   ///< empty for a numeric simulation, which never raises anything
};

/// The events a device knows: categories, definitions, records and simulations, each
/// list in the order its entries were added, duplicates included.
class TarvinoxEventStore {
public:
    /// Set the record counter back to 0; the lists stay.
    void Init() { _counter = 0; }
    void Reset() { _counter = 0; }

    void AddCategory(uint32_t id, const std::string& name);
    void AddDescriptor(uint32_t id, uint32_t second, uint32_t third, const std::string& text);
    /// Appends a record stamped now, numbered one above the previous record.
    void AddRecord(uint32_t id, const std::vector<std::string>& values);
    /// Appends a simulation that is not yet scheduled.
    void AddSimulation(uint32_t interval, uint32_t value, const std::string& path);

    const std::vector<TarvinoxEventCategory>& Categories() const { return _categories; }
    const std::vector<TarvinoxEventDescriptor>& Descriptors() const { return _descriptors; }
    const std::vector<TarvinoxEventRecord>& Records() const { return _records; }
    const std::vector<TarvinoxEventSimulation>& Simulations() const { return _simulations; }
    /// The simulations, for the periodic step that schedules them.
    std::vector<TarvinoxEventSimulation>& Simulations() { return _simulations; }

private:
    uint32_t _counter = 0;
    std::vector<TarvinoxEventCategory> _categories;
    std::vector<TarvinoxEventDescriptor> _descriptors;
    std::vector<TarvinoxEventRecord> _records;
    std::vector<TarvinoxEventSimulation> _simulations;
};
