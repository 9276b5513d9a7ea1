#pragma once

#include <map>
#include <string>

#include "TarvinoxLoggable.h"

/// A component's settings: named sets, each mapping a numeric setting id to a text. One
/// set is active (takes new values) and one is selected (answers lookups); adding a set
/// makes it both.
class TarvinoxConfig : public TarvinoxLoggable {
public:
    /// The variables of one set, by setting id.
    using Set = std::map<unsigned int, std::string>;

    /// Message number recorded when the selected set is missing.
    static constexpr int kSetNotFound = 1752;

    /// The set called `name`, or null.
    Set* FindSet(const std::string& name);
    /// Adds an empty set called `name` unless there is one. Returns 0.
    int AddSet(const std::string& name);
    /// Copies the value of `id` into `out` and returns 1; 0, with `out` emptied, when the
    /// set has no such id.
    static int GetVar(const Set& set, unsigned int id, std::string& out);
    /// A non-empty value replaces the stored one; an empty value removes a stored id, and
    /// creates the id with an empty value when it was not there.
    static void SetVar(Set& set, unsigned int id, const std::string& value);
    /// GetVar on the selected set; 0 after "TQ1752E Unable to locate settings set" when
    /// there is no such set.
    int GetSettingsVar(unsigned int id, std::string& out);
    /// Adds the set `name` when it is new and makes it the active and the selected set.
    void AddSettingsSet(const std::string& name);

    /// The set that takes new values, or null.
    Set* ActiveSet() { return FindSet(_activeSetName); }
    const std::string& ActiveSetName() const { return _activeSetName; }
    const std::string& SelectedSetName() const { return _selectedSetName; }

    /// Forgets every set and both names.
    void Reset();

private:
    std::string _activeSetName;
    std::string _selectedSetName;
    std::map<std::string, Set> _sets;
};
