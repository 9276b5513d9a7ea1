#pragma once

#include <cstddef>
#include <iterator>
#include <list>
#include <map>

/// A map that holds at most `capacity` entries: an entry used is made the newest, and a new
/// entry takes the place of the one used longest ago when the map is full. Keeps the state
/// of each peer or kind a flood may name (as many keys as it likes) within a bound.
template <typename Key, typename Value>
class RecentTable {
public:
    explicit RecentTable(std::size_t capacity) : _capacity(capacity) {}

    /// The entry of `key`, made the newest; a new one is value-initialised, the entry used
    /// longest ago giving way when the table is full.
    Value& Use(const Key& key) {
        return Use(key, [](const Key&, const Value&) {});
    }
    /// As Use(key), and `forget(key, value)` is called with the entry that gives way, if
    /// any, before it goes: for a caller that keeps something of what the table forgets.
    template <typename Forget>
    Value& Use(const Key& key, Forget&& forget) {
        auto found = _entries.find(key);
        if (found != _entries.end()) {
            _byAge.splice(_byAge.end(), _byAge, found->second.age);
            return found->second.value;
        }
        if (_entries.size() >= _capacity && !_byAge.empty()) {
            const auto oldest = _entries.find(_byAge.front());
            forget(oldest->first, oldest->second.value);
            _entries.erase(oldest);
            _byAge.pop_front();
        }
        _byAge.push_back(key);
        Entry& made = _entries[key];
        made.age = std::prev(_byAge.end());
        return made.value;
    }
    /// The entry of `key`, left where it is among the others; null when the table holds none.
    Value* Find(const Key& key) {
        auto found = _entries.find(key);
        return found != _entries.end() ? &found->second.value : nullptr;
    }
    /// Calls `visit(key, value)` for every entry, in key order.
    template <typename Visit>
    void ForEach(Visit&& visit) {
        for (auto& entry : _entries) visit(entry.first, entry.second.value);
    }
    std::size_t Size() const { return _entries.size(); }
    void Clear() {
        _entries.clear();
        _byAge.clear();
    }

private:
    struct Entry {
        Value value{};
        typename std::list<Key>::iterator age;  ///< its place in _byAge
    };
    std::size_t _capacity;
    std::map<Key, Entry> _entries;
    std::list<Key> _byAge;  ///< used longest ago first
};
