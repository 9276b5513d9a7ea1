#pragma once

#include <cstdint>

#include "ConnectionHandle.h"

namespace Tarvinox {

/// What the runtime tells the command queue, and the round-trip statistics it offers.
/// Round trips are counted only while gathering is on for the connection.
class IReplyArrived {
public:
    /// A reply arrived on the connection: its next queued command may go.
    virtual void ReplyArrived(ConnectionHandle connection) = 0;
    /// The connection closed: its queued commands and statistics are dropped.
    virtual void ConnectionClosed(ConnectionHandle connection) = 0;
    /// Each query sets `out` to 0 first and returns false when the connection has never
    /// sent a command through the queue.
    virtual bool GetRoundTripCount(ConnectionHandle connection, uint64_t& out) const = 0;
    /// Rounded half up; 0 without round trips.
    virtual bool GetAvgRoundTripMS(ConnectionHandle connection, uint64_t& out) const = 0;
    /// Rounded half up; 0 without round trips.
    virtual bool GetMedRoundTripMS(ConnectionHandle connection, uint64_t& out) const = 0;
    /// 0 without round trips.
    virtual bool GetMaxRoundTripMS(ConnectionHandle connection, uint64_t& out) const = 0;
    /// UINT64_MAX without round trips.
    virtual bool GetMinRoundTripMS(ConnectionHandle connection, uint64_t& out) const = 0;
    /// Switches gathering for one connection and drops its round trips so far; false when
    /// the connection is unknown.
    virtual bool SetGatherStats(ConnectionHandle connection, bool on) = 0;
    /// The same for every known connection.
    virtual void SetGatherStats(bool on) = 0;

protected:
    ~IReplyArrived() = default;
};

}  // namespace Tarvinox
