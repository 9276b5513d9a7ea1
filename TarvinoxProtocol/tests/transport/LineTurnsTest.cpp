// The turns of connections whose lines take long: one at a time, in the order they came,
// with every other handler of the loop run between two of them.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <string>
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

}  // namespace
