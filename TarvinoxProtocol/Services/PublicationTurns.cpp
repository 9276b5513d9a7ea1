/*
 * Limits how much publishing one turn of the event loop does. Changed publishes at once while the
 * round has sends left and nothing waits; otherwise it queues the change, and Run works the queue
 * off in later turns. _waiting holds the order and _byPath finds a waiting change by path and
 * format, so the two must be altered together.
 */
#include "PublicationTurns.h"

#include <boost/asio/post.hpp>

#include <utility>

namespace Tarvinox {

namespace {

/// The key of a change's path and format: a change of both takes a waiting one's place.
std::string KeyOf(const char* path, const char* format) {
    std::string key = path;
    // A C text cannot hold a NUL, so path and format cannot run together. Path "/a" gives "/a\0"
    // without a format and "/a\0=" with an empty one.
    key += '\0';
    if (format != nullptr) key += std::string("=") + format;
    return key;
}

}  // namespace

PublicationTurns::PublicationTurns(std::function<boost::asio::io_context&()> loop, Publish publish)
    : _loop(std::move(loop)), _publish(std::move(publish)) {}

void PublicationTurns::Changed(const char* path, const char* format, const char* value, bool replaceable) {
    if (_waiting.empty() && _spent < kSendsPerRound) {
        Spend(_publish(path, format, value, replaceable));
        return;
    }
    const std::string key = KeyOf(path, format);
    Change change{path,
                  format != nullptr ? format : "",
                  value != nullptr ? value : "",
                  format != nullptr,
                  value != nullptr,
                  replaceable};
    const auto found = _byPath.find(key);
    // A newer value overwrites the waiting one in its place, so the older value is never sent and
    // the path keeps its turn.
    if (found != _byPath.end()) {
        *found->second = std::move(change);
    } else {
        _byPath.emplace(key, _waiting.insert(_waiting.end(), std::move(change)));
    }
    if (!_runPosted) {
        _runPosted = true;
        Post(&PublicationTurns::Run);
    }
}

void PublicationTurns::Spend(std::size_t sends) {
    _spent += sends;
    if (_roundPosted) return;
    _roundPosted = true;
    Post(&PublicationTurns::NewRound);
}

void PublicationTurns::NewRound() {
    _roundPosted = false;
    _spent = 0;
}

void PublicationTurns::Run() {
    _runPosted = false;
    _spent = 0;
    while (!_waiting.empty() && _spent < kSendsPerRound) {
        const Change change = std::move(_waiting.front());
        // The key goes before publishing, so a change made during _publish cannot reach a list
        // node that is gone.
        _byPath.erase(KeyOf(change.path.c_str(), change.hasFormat ? change.format.c_str() : nullptr));
        _waiting.pop_front();
        Spend(_publish(change.path.c_str(), change.hasFormat ? change.format.c_str() : nullptr,
                       change.hasValue ? change.value.c_str() : nullptr, change.replaceable));
    }
    if (!_waiting.empty() && !_runPosted) {
        _runPosted = true;
        Post(&PublicationTurns::Run);
    }
}

void PublicationTurns::Post(void (PublicationTurns::*work)()) {
    // The posted work holds only a weak pointer, so it does nothing once _self has been released.
    std::weak_ptr<PublicationTurns*> self = _self;
    boost::asio::post(_loop(), [self, work]() {
        if (const std::shared_ptr<PublicationTurns*> alive = self.lock()) ((**alive).*work)();
    });
}

}  // namespace Tarvinox
