#pragma once

#include <boost/asio/io_context.hpp>

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

namespace Tarvinox {

/// The changes of values waiting to be published, taken in turns: a change is published
/// at once while the sends of the loop's round (its handler and those of the same round)
/// stay below kSendsPerRound; past that, it waits, and the waiting ones are published in
/// handlers of their own, kSendsPerRound sends at a time, with the other handlers of the
/// loop (the lines of other connections) run between two of them. So one line changing a
/// thousand values published to fifty subscribers keeps others waiting for one such
/// handler at most. A change of a path and format already waiting takes its place: the
/// newest value is published, once. Used on the loop's thread only.
class PublicationTurns {
public:
    /// The sends of one round of the loop, about: some milliseconds of work.
    static constexpr std::size_t kSendsPerRound = 512;
    /// Publishes a change (path, format or null, value or null, replaceable); returns
    /// how many sends that made.
    using Publish = std::function<std::size_t(const char*, const char*, const char*, bool)>;

    /// `loop` (not owned) runs the waiting changes; `publish` publishes one.
    PublicationTurns(std::function<boost::asio::io_context&()> loop, Publish publish);
    /// Handlers still posted do nothing.
    ~PublicationTurns() = default;
    PublicationTurns(const PublicationTurns&) = delete;
    PublicationTurns& operator=(const PublicationTurns&) = delete;

    /// A value changed: published now or in a later turn (see the class).
    void Changed(const char* path, const char* format, const char* value, bool replaceable);
    /// How many changes wait.
    std::size_t Waiting() const { return _waiting.size(); }

private:
    struct Change {
        std::string path;
        std::string format;
        std::string value;
        bool hasFormat;
        bool hasValue;
        bool replaceable;
    };

    /// Counts `sends` of this round; the count starts anew in the loop's next round.
    void Spend(std::size_t sends);
    /// Publishes the waiting changes for one round, then posts itself again while some wait.
    void Run();
    /// Posts `work` to the loop, to do nothing once this object is gone.
    void Post(void (PublicationTurns::*work)());
    /// Forgets the round's sends.
    void NewRound();

    std::function<boost::asio::io_context&()> _loop;
    Publish _publish;
    std::list<Change> _waiting;  ///< oldest first
    /// The waiting change of each path and format.
    std::unordered_map<std::string, std::list<Change>::iterator> _byPath;
    std::size_t _spent = 0;        ///< sends of this round
    bool _roundPosted = false;     ///< NewRound is posted
    bool _runPosted = false;       ///< Run is posted
    std::shared_ptr<PublicationTurns*> _self = std::make_shared<PublicationTurns*>(this);
};

}  // namespace Tarvinox
