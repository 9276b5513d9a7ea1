// The turns of connections with lines to take: one at a time, those asking for little work
// with one line waiting first, in the order they came among their kind, an overdue heavy
// one after some light ones, with every other handler of the loop run between two of them.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <chrono>
#include <functional>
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

TEST(LineTurns, LightTurnsGoFirstAndHeavyOnesKeepTheirOrder) {
    boost::asio::io_context loop;
    LineTurns& turns = boost::asio::use_service<LineTurns>(loop);
    std::vector<std::string> order;
    const auto named = [&order](const char* name) { return [&order, name]() { order.push_back(name); }; };
    // Connections whose next lines are known to take 0.1 s, a reader that came before them
    // and worked lately, and one that asks for nothing; the work is asked for when the next
    // turn is chosen, once the listings were learnt to take long.
    double listingWork = 0.0;
    const auto listing = [&listingWork]() { return listingWork; };
    turns.Wait(loop, named("reader"), []() { return 0.05; });
    for (const char* name : {"ls 1", "ls 2", "ls 3"}) turns.Wait(loop, named(name), listing);
    // A connection of many cheap lines asks for little work, but its lines are no light turn.
    turns.Wait(loop, named("cheap lines"), []() { return LineTurns::Asked(0.003, true); });
    turns.Wait(loop, named("get"), []() { return 0.0; });
    // A cheap line on a loaded machine asks for more, yet far less than the listings.
    turns.Wait(loop, named("slow get"), []() { return 0.01; });
    listingWork = 0.1;
    loop.run();
    EXPECT_EQ(order, (std::vector<std::string>{"get", "slow get", "reader", "ls 1", "ls 2", "ls 3", "cheap lines"}));
}

TEST(LineTurns, AnOverdueHeavyTurnGoesAfterSomeLightOnes) {
    boost::asio::io_context loop;
    LineTurns& turns = boost::asio::use_service<LineTurns>(loop);
    std::vector<std::string> order;
    const auto heavy = []() { return 1.0; };
    const auto light = []() { return 0.0; };
    turns.Wait(loop, [&order]() { order.push_back("heavy 1"); }, heavy);
    turns.Wait(loop, [&order]() { order.push_back("heavy 2"); }, heavy);
    std::this_thread::sleep_for(LineTurns::kLongestWait + std::chrono::milliseconds(50));
    // A stream of light turns, each bringing the next, as peers asking cheap lines at once.
    const std::size_t lights = 2 * LineTurns::kPassedOver + 4;
    std::size_t left = lights;
    std::function<void()> cheap = [&]() {
        order.push_back("light");
        if (--left > 0) turns.Wait(loop, cheap, light);
    };
    turns.Wait(loop, cheap, light);
    loop.run();
    std::vector<std::string> expected(LineTurns::kPassedOver, "light");
    expected.push_back("heavy 1");
    expected.insert(expected.end(), LineTurns::kPassedOver, "light");
    expected.push_back("heavy 2");
    expected.insert(expected.end(), 4, "light");
    EXPECT_EQ(order, expected);
}

}  // namespace
