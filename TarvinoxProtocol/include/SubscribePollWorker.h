#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// Base of the polled-subscription messages ("subscribepoll", "unsubscribepoll", "poll"):
/// a poll name, the parameters of the concrete class ("format", "error") and a list of
/// targets (the paths of a poll, or the values a poll reply returns). Wire form: the word
/// and a JSON object {"error", "format", "name", "targets"} of the members present. The
/// parameters start absent.
class SubscribePollWorker : public FixedOrderMessage {
public:
    /// The most targets one line may name, and the answer to a line naming more.
    static constexpr size_t kMaxTargets = 1024;
    static const char* const kTooManyTargets;  ///< "Too many targets."

    /// Writes "@" for a reply, the word and a blank, then the members present, "targets"
    /// when there are targets or the reader needs them (so that the line reads back). A
    /// message without a name is written as the concrete class says (WriteWithoutName).
    std::string ToNetworkFormat(bool isCommand) const override;
    /// Empties the targets, then reads a JSON object (an empty text reads as {}). A string
    /// "name" must not be empty; a missing one is refused where the class needs a name
    /// ("Name is required"). With a name, a non-empty string "format" without a NUL is taken. A "targets"
    /// array of strings and numbers fills the targets; any other "targets" is skipped, and
    /// refused where the class needs targets ("Targets are required"). A string "error" is
    /// taken. False, with `error` set, for a refusal or text that holds no JSON object.
    /// Throws LineRefused(kTooManyTargets) for more than kMaxTargets targets, found before
    /// the text is parsed where the text allows.
    bool FromNetworkFormat(bool isCommand, const std::string& text, std::string& error) override;

    const std::vector<std::string>& GetTargets() const { return _targets; }
    void AddTarget(std::string target) { _targets.push_back(std::move(target)); }
    void AddTarget(const std::vector<std::string>& targets);

protected:
    explicit SubscribePollWorker(const char* const* parameterNames);

    /// The table {"name", "format", "error"} of "subscribepoll" and "poll".
    static const char* const* NameFormatError();

    /// Whether a message read for `isCommand` must carry a name.
    virtual bool NameRequired(bool isCommand) const = 0;
    /// Whether a message read for `isCommand` must carry a "targets" array; default no.
    virtual bool TargetsRequired(bool isCommand) const;
    /// The line of a message without a name; default: the prefix alone ("@" for a reply,
    /// the word and a blank).
    virtual std::string WriteWithoutName(bool isCommand) const;

    /// The prefix and the JSON object of the members present.
    std::string WriteMembers(bool isCommand) const;

private:
    std::vector<std::string> _targets;  ///< in the order given
};

}  // namespace Tarvinox
