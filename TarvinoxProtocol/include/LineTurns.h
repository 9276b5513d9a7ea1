#pragma once

#include <boost/asio/execution_context.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

#include "LineCosts.h"

namespace Tarvinox {

/// The turns of the connections whose received lines wait to be taken, one event loop's:
/// every read's lines wait for a turn, a connection's first line too, and the turns run
/// one at a time, with every other handler of the loop run between two of them. A turn is
/// light when its connection has one line waiting and asks for less than kLightWork (what
/// its lines took lately and what its next line is expected to take, see LineCosts), or
/// for at most a kLightShare-th of what the turn asking most asks (a loaded machine takes
/// longer for everything); heavy otherwise: lines waiting behind the next one, however
/// cheap, are no light turn. The light turns go first, in the order they came, then the
/// heavy ones in the order they came; a heavy turn that waited kLongestWait, and before
/// which kPassedOver light ones went, goes next. A connection that sends a cheap line so
/// waits for about the line running (two when a heavy one is overdue), however many
/// connections send lines that take long or many cheap lines at once, and light lines
/// never hold the heavy ones for good, while among those that take long, one that came
/// first (a peer whose lines were read before others connected) keeps its place. One per
/// event loop, made on first use (boost::asio::use_service); used on the loop's thread
/// only.
class LineTurns : public boost::asio::execution_context::service {
public:
    using key_type = LineTurns;
    static boost::asio::execution_context::id id;
    using Clock = std::chrono::steady_clock;
    /// The seconds of work below which a turn is light.
    static constexpr double kLightWork = 0.005;
    /// A turn asking for at most the most asked divided by this is light too.
    static constexpr double kLightShare = 8;
    /// How long a heavy turn waits, at least, before it goes ahead of light ones.
    static constexpr std::chrono::seconds kLongestWait{1};
    /// How many light turns go before a heavy one, at least, before it goes ahead of them.
    static constexpr std::size_t kPassedOver = 8;

    /// What a connection asks for with its next turn.
    struct Asked {
        Asked(double seconds = 0.0, bool behind = false) : work(seconds), linesBehind(behind) {}
        double work;       ///< the seconds of work
        bool linesBehind;  ///< lines wait behind the next one: no light turn
    };

    explicit LineTurns(boost::asio::execution_context& context);
    LineTurns(const LineTurns&) = delete;
    LineTurns& operator=(const LineTurns&) = delete;

    /// Queues a connection's next turn; it runs in a handler of `loop` of its own. `work`
    /// tells, when the next turn is chosen, what the connection asks for (nothing when
    /// empty).
    void Wait(boost::asio::io_context& loop, std::function<void()> turn, std::function<Asked()> work = nullptr);
    /// What the lines of each word took lately.
    LineCosts& Costs() { return _costs; }

private:
    struct Turn {
        std::function<void()> run;
        std::function<Asked()> work;  ///< empty: nothing
        Clock::time_point since;        ///< when it began to wait
    };

    void shutdown() override { _waiting.clear(); }
    /// Runs the next turn (see the class), then posts itself again while turns wait.
    void RunNext(boost::asio::io_context& loop);

    std::vector<Turn> _waiting;  ///< in the order they came
    bool _posted = false;        ///< a RunNext is posted
    std::size_t _passedOver = 0; ///< light turns that went before the first heavy one
    LineCosts _costs;
};

}  // namespace Tarvinox
