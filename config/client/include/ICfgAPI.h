#pragma once

#include <string>

/// A configuration domain object as the bus client sees it: it builds its change request,
/// takes replies in, and fetches its values from the daemon.
class ICfgAPI {
public:
    /// Writes the object's change request into `out`; -1 when it cannot be built.
    virtual int buildCommand(std::string& out) = 0;
    /// Takes a reply of the daemon into the object.
    virtual int parseCommand(std::string reply) = 0;
    /// Fetches the object's values from the daemon.
    virtual int refresh() = 0;
    virtual ~ICfgAPI() = default;
    /// Writes the query request (the keys the object asks for) into `out`.
    virtual int buildGetFromProps(std::string& out) = 0;
    /// Writes the change request (the changed keys and their values) into `out`.
    virtual int buildSetFromProps(std::string& out) = 0;
    /// Takes the values of a query reply into the object.
    virtual int parse(std::string reply) = 0;
};
