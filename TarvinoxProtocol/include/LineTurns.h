#pragma once

#include <boost/asio/execution_context.hpp>
#include <boost/asio/io_context.hpp>

#include <deque>
#include <functional>

namespace Tarvinox {

/// The turns of the connections whose lines wait for more than one turn (TcpSocket::kTurn),
/// one event loop's: they take their next turns one at a time, in the order they came, with
/// every other handler of the loop run between two of them. However many connections send
/// lines that take long, a connection that sends a short line (a newcomer's accept, its
/// read) waits for one such turn, not for one turn of each of them. One per event loop,
/// made on first use (boost::asio::use_service); used on the loop's thread only.
class LineTurns : public boost::asio::execution_context::service {
public:
    using key_type = LineTurns;
    static boost::asio::execution_context::id id;

    explicit LineTurns(boost::asio::execution_context& context);
    LineTurns(const LineTurns&) = delete;
    LineTurns& operator=(const LineTurns&) = delete;

    /// Queues a connection's next turn behind the ones waiting; it runs in a handler of
    /// `loop` of its own.
    void Wait(boost::asio::io_context& loop, std::function<void()> turn);

private:
    void shutdown() override { _waiting.clear(); }
    /// Runs the first turn waiting, then posts itself again while turns wait.
    void RunNext(boost::asio::io_context& loop);

    std::deque<std::function<void()>> _waiting;
    bool _posted = false;  ///< a RunNext is posted
};

}  // namespace Tarvinox
