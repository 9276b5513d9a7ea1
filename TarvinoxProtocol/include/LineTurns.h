#pragma once

#include <boost/asio/execution_context.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <functional>
#include <vector>

#include "LineCosts.h"

namespace Tarvinox {

/// The turns of the connections whose received lines wait to be taken, one event loop's:
/// every read's lines wait for a turn, a connection's first line too, and the turns run
/// one at a time, with every other handler of the loop run between two of them. The next
/// turn is the one whose connection asks for the least work, its wait counted against it:
/// each second of work (what the connection's lines took lately, and what its next line is
/// expected to take, see LineCosts) weighs as kWaitPerWork seconds of waiting. A connection
/// that sends a cheap line so waits for about the line running, however many connections
/// send lines that take long; among connections that ask for the same, the turns run in
/// the order they came, and one that waits long enough goes before any that come later.
/// One per event loop, made on first use (boost::asio::use_service); used on the loop's
/// thread only.
class LineTurns : public boost::asio::execution_context::service {
public:
    using key_type = LineTurns;
    static boost::asio::execution_context::id id;
    using Clock = std::chrono::steady_clock;
    /// How many seconds of waiting one second of work asked for weighs.
    static constexpr double kWaitPerWork = 100;

    explicit LineTurns(boost::asio::execution_context& context);
    LineTurns(const LineTurns&) = delete;
    LineTurns& operator=(const LineTurns&) = delete;

    /// Queues a connection's next turn; it runs in a handler of `loop` of its own. `work`
    /// tells, when the next turn is chosen, the seconds of work the connection asks for
    /// (none when empty).
    void Wait(boost::asio::io_context& loop, std::function<void()> turn, std::function<double()> work = nullptr);
    /// What the lines of each word took lately.
    LineCosts& Costs() { return _costs; }

private:
    struct Turn {
        std::function<void()> run;
        std::function<double()> work;  ///< empty: none
        Clock::time_point since;        ///< when it began to wait
    };

    void shutdown() override { _waiting.clear(); }
    /// Runs the turn asking for least, then posts itself again while turns wait.
    void RunNext(boost::asio::io_context& loop);

    std::vector<Turn> _waiting;  ///< in the order they came
    bool _posted = false;        ///< a RunNext is posted
    LineCosts _costs;
};

}  // namespace Tarvinox
