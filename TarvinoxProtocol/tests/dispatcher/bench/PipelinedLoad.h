#pragma once

// A closed-loop load generator that is not the bottleneck of what it measures: its
// connections are spread over one thread per client core, each thread waits on its own
// epoll set, and a connection sends all the requests its read replies freed in one write
// (the first `depth` of them in one write too), so a server sees as many requests per read
// as the connection has in flight.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dispatchertest {

struct PipelinedPlan {
    std::string address;
    uint16_t port = 0;
    /// One request, sent as it stands; each reply to it is `replyLines` lines.
    std::string request;
    std::size_t replyLines = 1;
    std::size_t connections = 50;
    /// Requests each connection keeps in flight.
    std::size_t depth = 8;
    /// The cores of the generator's threads, one thread on each.
    std::vector<int> cores;
    double seconds = 2;
};

struct PipelinedOutcome {
    /// The latency of every answered request, in microseconds.
    std::vector<double> latencies;
    double seconds = 0;
    /// False when a connection failed or a server stopped answering for five seconds.
    bool ok = true;
};

PipelinedOutcome RunPipelined(const PipelinedPlan& plan);

/// "2,3" or "2-4" (the form taskset takes) as a list of cores.
std::vector<int> CoreList(const std::string& cores);

}  // namespace dispatchertest
