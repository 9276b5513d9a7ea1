// The interface headers that the transport, dispatcher, storage and service work builds
// on: each compiles on its own, and the value records behave as their users rely on.
#include <gtest/gtest.h>

#include <boost/uuid/nil_generator.hpp>

#include <ctime>
#include <type_traits>

#include "ConnectionContext.h"
#include "ConnectionHandle.h"
#include "EP_STRUCT.h"
#include "ICryptoInfo.h"
#include "IOstrelLibrary.h"
#include "IOstrelSignals.h"
#include "IServiceBase.h"
#include "ISubscriptionService.h"
#include "ITarvinoxDriver.h"
#include "SocketError.h"
#include "TRANSPORT_TYPE.h"

namespace {

using namespace Tarvinox;

TEST(ConnectionHandle, NoConnection) {
    // Two values count as no connection: null and the one with all bits set. A plain null check is
    // therefore not enough.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(kNoConnection), ~static_cast<uintptr_t>(0));
    EXPECT_FALSE(IsConnection(kNoConnection));
    EXPECT_FALSE(IsConnection(nullptr));
    int socket = 0;
    EXPECT_TRUE(IsConnection(&socket));
}

TEST(ConnectionResult, CopiesNeverCarryErrorPointers) {
    const boost::system::error_code refused = boost::asio::error::connection_refused;
    IOstrelSignals::ConnectionResult result;
    EXPECT_EQ(result.connection, nullptr);
    EXPECT_FALSE(result.isConnected);
    EXPECT_FALSE(result.isClient);
    EXPECT_EQ(result.lastMessageId, 0.0);
    result.error.errorCode = &refused;
    const IOstrelSignals::ConnectionResult copy = result;
    // The error is held as a pointer to someone else's object, here a local. Copies drop it, so
    // that a stored copy cannot point at an error that is gone.
    EXPECT_EQ(copy.error.errorCode, nullptr);
    IOstrelSignals::ConnectionResult assigned;
    // Set before the assignment so that the target has something to lose: assigning must clear the
    // pointer, not just skip it. The source keeps its own.
    assigned.error.errorCode = &refused;
    assigned = result;
    EXPECT_EQ(assigned.error.errorCode, nullptr);
    EXPECT_EQ(result.error.errorCode, &refused);
}

TEST(Packet, Defaults) {
    const IOstrelSignals::Packet packet;
    EXPECT_EQ(packet.connection, nullptr);
    EXPECT_FALSE(packet.isReliable);
    EXPECT_EQ(packet.result, 0);
    EXPECT_EQ(packet.sender, boost::asio::ip::udp::endpoint());
}

TEST(EndpointAndTransportType, Defaults) {
    const EP_STRUCT endpoint;
    EXPECT_EQ(endpoint.address.to_string(), "0.0.0.0");
    EXPECT_EQ(endpoint.port, 0);
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument.
    EXPECT_TRUE((std::is_same<decltype(EP_STRUCT::port), uint16_t>::value));
    // The transport types are bit flags that can be combined.
    EXPECT_EQ(TRANSPORT_UDP | TRANSPORT_TCP, TRANSPORT_BOTH);
}

TEST(ConnectionContext, DefaultsAndEmpty) {
    // Read before the context is built, so the comparison with its event time holds even if the
    // clock moves on a second in between.
    const time_t before = std::time(nullptr);
    const ConnectionContext context;
    EXPECT_EQ(context.Connection.connection, nullptr);
    EXPECT_EQ(context.Uuid, boost::uuids::nil_uuid());
    EXPECT_TRUE(context.Text.empty());
    EXPECT_EQ(context.PendingAction, -1);
    EXPECT_TRUE(context.IsAckRequired);
    EXPECT_GE(context.Connection.eventTime, before);
    EXPECT_EQ(ConnectionContext::Empty.Connection.connection, nullptr);
    EXPECT_EQ(ConnectionContext::Empty.PendingAction, -1);
    EXPECT_EQ(&ConnectionContext::Empty, &ConnectionContext::Empty);
}

// The interfaces end only through their owners, never by delete through the interface.
TEST(Interfaces, NotDeletableThroughTheInterface) {
    // The trait is also false for a destructor that is merely inaccessible, so it covers protected
    // as well as deleted ones.
    EXPECT_FALSE(std::is_destructible<IOstrelLibrary>::value);
    EXPECT_FALSE(std::is_destructible<ITarvinoxDriver>::value);
    EXPECT_FALSE(std::is_destructible<ISubscriptionService>::value);
    EXPECT_FALSE(std::is_destructible<ICryptoInfo>::value);
    EXPECT_TRUE(std::is_abstract<IOstrelLibrary>::value);
    EXPECT_TRUE(std::is_abstract<ITarvinoxDriver>::value);
}

}  // namespace
