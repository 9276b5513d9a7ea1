/*
 * Sets are held by name in one map, and the active and selected sets are looked up afresh on each
 * use, so no stored pointer needs updating when a set is added or Reset empties the map.
 */
#include "TarvinoxConfig.h"

TarvinoxConfig::Set* TarvinoxConfig::FindSet(const std::string& name) {
    const auto found = _sets.find(name);
    return found == _sets.end() ? nullptr : &found->second;
}

int TarvinoxConfig::AddSet(const std::string& name) {
    // emplace leaves an existing set as it is, so naming a set a second time keeps the values
    // already stored in it.
    _sets.emplace(name, Set());
    return 0;
}

int TarvinoxConfig::GetVar(const Set& set, unsigned int id, std::string& out) {
    out.clear();
    const auto found = set.find(id);
    if (found == set.end()) return 0;
    out = found->second;
    return 1;
}

void TarvinoxConfig::SetVar(Set& set, unsigned int id, const std::string& value) {
    const auto found = set.find(id);
    if (found == set.end()) {
        set.emplace(id, value);
    } else if (value.empty()) {
        // For one id starting unset, storing "", "a" and "" in turn creates an empty entry,
        // replaces it, then erases it.
        set.erase(found);
    } else {
        found->second = value;
    }
}

int TarvinoxConfig::GetSettingsVar(unsigned int id, std::string& out) {
    const Set* selected = FindSet(_selectedSetName);
    if (selected == nullptr) {
        _lastError = kSetNotFound;
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError, "TQ1752E Unable to locate settings set");
        out.clear();
        return 0;
    }
    return GetVar(*selected, id, out);
}

void TarvinoxConfig::AddSettingsSet(const std::string& name) {
    _activeSetName = name;
    _selectedSetName = name;
    AddSet(name);
}

void TarvinoxConfig::Reset() {
    _activeSetName.clear();
    _selectedSetName.clear();
    _sets.clear();
}
