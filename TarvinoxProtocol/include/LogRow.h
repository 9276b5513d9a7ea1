#pragma once

#include <string>
#include <vector>

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// "log": one row of the device log, as a command to a log subscriber, and the reply that
/// acknowledges it: `log {"eventid":..,"params":[..],"seqno":..,"time":..}`. Parameters
/// "seqno" (required), "eventid" and "time" (decimal texts) start absent; the row's texts
/// are its params.
class LogRow : public FixedOrderMessage {
public:
    LogRow();

    const char* CommandName() const override { return "log"; }
    Message* NewInstance() const override { return new LogRow(); }
    /// "@" for a reply, "log", a blank and the members present, "params" only when there
    /// are params. The rows this side sends carry "seqno"; a row passed on for a peer is
    /// written as it came.
    std::string ToNetworkFormat(bool isCommand) const override;
    /// Reads a JSON object: "seqno" must be there and not null ("Seqno is required.");
    /// "eventid" and "time" are taken when not null; a "params" array of strings and
    /// numbers is appended to the params. Members of other JSON types are skipped. False,
    /// with `error` set, for a refusal or text that holds no JSON object ("Invalid JSON.").
    bool FromNetworkFormat(bool isCommand, const std::string& text, std::string& error) override;

    const std::vector<std::string>& GetParams() const { return _params; }
    /// Appends `params` in order.
    void AddParams(const std::vector<std::string>& params);

private:
    std::vector<std::string> _params;  ///< the row's texts, in order
};

}  // namespace Tarvinox

/// A new LogRow, for the command-word map.
Tarvinox::Message* CreateLogRow();
