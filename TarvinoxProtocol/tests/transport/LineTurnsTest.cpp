// The turns of connections with lines to take: one at a time, the one asking for least work
// first (its wait counted against it), in the order they came among equals, with every
// other handler of the loop run between two of them.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "LineTurns.h"

namespace {

using Tarvinox::LineTurns;

TEST(LineTurns, EveryOtherHandlerRunsBetweenTwoTurns) {
    boost::asio::io_context loop;
    LineTurns& turns = boost::asio::use_service<LineTurns>(loop);
    std::vector<std::string> order;
    for (const char* name : {"a", "b", "c"}) {
        turns.Wait(loop, [&order, name]() { order.push_back(name); });
    }
    // Work posted behind the turns, and work posted while they run, as a newcomer's
    // accept and read would be.
    boost::asio::post(loop, [&]() { order.push_back("x"); });
    turns.Wait(loop, [&]() {
        order.push_back("d");
        boost::asio::post(loop, [&]() { order.push_back("y"); });
        // A turn that waits again goes behind the others.
        turns.Wait(loop, [&]() { order.push_back("d again"); });
    });
    loop.run();
    EXPECT_EQ(order, (std::vector<std::string>{"a", "x", "b", "c", "d", "y", "d again"}));
}

TEST(LineTurns, TheTurnAskingForLeastWorkGoesFirstUntilItWaitedItsWork) {
    boost::asio::io_context loop;
    LineTurns& turns = boost::asio::use_service<LineTurns>(loop);
    std::vector<std::string> order;
    // Connections whose next lines are known to take 0.1 s, and one that asks for nothing,
    // come after them; the work is asked for when the next turn is chosen.
    double listingWork = 0.0;
    for (const char* name : {"ls 1", "ls 2", "ls 3"}) {
        turns.Wait(loop, [&order, name]() { order.push_back(name); }, [&listingWork]() { return listingWork; });
    }
    turns.Wait(loop, [&order]() { order.push_back("get"); }, []() { return 0.0; });
    listingWork = 0.1;
    loop.run();
    EXPECT_EQ(order, (std::vector<std::string>{"get", "ls 1", "ls 2", "ls 3"}));

    // One that waited longer than its work weighs goes before one that comes later.
    order.clear();
    loop.restart();
    const double tiny = 0.0005 / LineTurns::kWaitPerWork;
    turns.Wait(loop, [&order]() { order.push_back("waited"); }, [tiny]() { return tiny; });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    turns.Wait(loop, [&order]() { order.push_back("later"); });
    loop.run();
    EXPECT_EQ(order, (std::vector<std::string>{"waited", "later"}));
}

}  // namespace
