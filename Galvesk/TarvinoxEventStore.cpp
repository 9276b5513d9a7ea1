/*
 * Device events are gathered in append-only lists, where only records take a number from the
 * shared counter.
 */
#include "TarvinoxEventStore.h"

void TarvinoxEventStore::AddCategory(uint32_t id, const std::string& name) { _categories.push_back({id, name}); }

void TarvinoxEventStore::AddDescriptor(uint32_t id, uint32_t second, uint32_t third, const std::string& text) {
    _descriptors.push_back({id, second, third, text});
}

void TarvinoxEventStore::AddRecord(uint32_t id, const std::vector<std::string>& values) {
    // Counting up before storing gives the first record number 1, since the counter starts at 0.
    ++_counter;
    _records.push_back({_counter, id, std::time(nullptr), values});
}

void TarvinoxEventStore::AddSimulation(uint32_t interval, uint32_t value, const std::string& path) {
    _simulations.push_back({0, interval, value, path});
}
