#include "LineTurns.h"

#include <boost/asio/post.hpp>

#include <algorithm>
#include <utility>
#include <vector>

namespace Tarvinox {

boost::asio::execution_context::id LineTurns::id;

LineTurns::LineTurns(boost::asio::execution_context& context) : boost::asio::execution_context::service(context) {}

void LineTurns::Wait(boost::asio::io_context& loop, std::function<void()> turn, std::function<Asked()> work) {
    _waiting.push_back(Turn{std::move(turn), std::move(work), Clock::now()});
    if (_posted) return;
    _posted = true;
    boost::asio::post(loop, [this, &loop]() { RunNext(loop); });
}

void LineTurns::RunNext(boost::asio::io_context& loop) {
    _posted = false;
    if (_waiting.empty()) return;
    // The work is asked for now: what the connections did and what was learnt of their
    // next lines since they began to wait counts.
    std::vector<Asked> asked;
    asked.reserve(_waiting.size());
    for (const Turn& turn : _waiting) asked.push_back(turn.work ? turn.work() : Asked());
    double most = 0.0;
    for (const Asked& turn : asked) most = std::max(most, turn.work);
    const auto lightAt = std::find_if(asked.begin(), asked.end(), [most](const Asked& turn) {
        return !turn.linesBehind && (turn.work < kLightWork || turn.work * kLightShare <= most);
    });
    const auto light = _waiting.begin() + (lightAt - asked.begin());
    auto next = _waiting.begin();
    if (light != _waiting.end() && light != next) {
        // The first heavy turn goes before the light ones once it waited long enough and
        // enough of them went before it.
        const bool overdue = Clock::now() - next->since >= kLongestWait && _passedOver >= kPassedOver;
        if (!overdue) next = light;
    }
    _passedOver = next != _waiting.begin() ? _passedOver + 1 : 0;
    std::function<void()> run = std::move(next->run);
    _waiting.erase(next);
    // Posted again before the turn runs: a turn that waits once more queues behind the
    // others without posting a second runner. The next choice is made a round of the loop
    // later: the reads that came in while this turn ran queue their turns first.
    if (!_waiting.empty()) {
        _posted = true;
        boost::asio::post(loop, [this, &loop]() { boost::asio::post(loop, [this, &loop]() { RunNext(loop); }); });
    }
    run();
}

}  // namespace Tarvinox
