#pragma once

// Networks that a budget of answers to datagrams takes as settled (ReplyBudget): those of
// honest askers, answered before a flood began.

#include <boost/asio/ip/address.hpp>

#include <vector>

#include "ReplyBudget.h"

namespace protocoltest {

/// Settles the network of each of `addresses` in `budget` by `at`: an answer of one byte to
/// an address of that network that tests leave alone (the .254 of an IPv4 /24, the fe /64
/// of an IPv6 /56), ReplyBudget::kSettleTime before. False when one did not go.
inline bool SettleNetworks(Tarvinox::ReplyBudget& budget, const std::vector<boost::asio::ip::address>& addresses,
                           Tarvinox::ReplyBudget::Clock::time_point at) {
    for (const boost::asio::ip::address& address : addresses) {
        const boost::asio::ip::address network = Tarvinox::ReplyBudget::NetworkOf(address);
        boost::asio::ip::address neighbour;
        if (network.is_v4()) {
            auto bytes = network.to_v4().to_bytes();
            bytes[3] = 254;
            neighbour = boost::asio::ip::address_v4(bytes);
        } else {
            auto bytes = network.to_v6().to_bytes();
            bytes[7] = 0xfe;
            neighbour = boost::asio::ip::address_v6(bytes);
        }
        if (!budget.Take(neighbour, 1, at - Tarvinox::ReplyBudget::kSettleTime)) return false;
    }
    return true;
}

}  // namespace protocoltest
