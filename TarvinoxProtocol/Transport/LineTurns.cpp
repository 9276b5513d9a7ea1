#include "LineTurns.h"

#include <boost/asio/post.hpp>

#include <utility>

namespace Tarvinox {

boost::asio::execution_context::id LineTurns::id;

LineTurns::LineTurns(boost::asio::execution_context& context) : boost::asio::execution_context::service(context) {}

void LineTurns::Wait(boost::asio::io_context& loop, std::function<void()> turn) {
    _waiting.push_back(std::move(turn));
    if (_posted) return;
    _posted = true;
    boost::asio::post(loop, [this, &loop]() { RunNext(loop); });
}

void LineTurns::RunNext(boost::asio::io_context& loop) {
    _posted = false;
    if (_waiting.empty()) return;
    std::function<void()> turn = std::move(_waiting.front());
    _waiting.pop_front();
    // Posted again before the turn runs: a turn that waits once more queues behind the
    // others without posting a second runner.
    if (!_waiting.empty()) {
        _posted = true;
        boost::asio::post(loop, [this, &loop]() { RunNext(loop); });
    }
    turn();
}

}  // namespace Tarvinox
