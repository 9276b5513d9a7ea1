// User contexts and the process-wide empty connection context.
#include <gtest/gtest.h>

#include <boost/uuid/nil_generator.hpp>
#include <boost/uuid/uuid.hpp>

#include <vector>

#include "ConnectionContext.h"
#include "UserContext.h"

namespace {

using Tarvinox::ConnectionContext;
using Tarvinox::UserContext;

// Ids differ in their first byte alone, and Id(0) would equal the nil id, so the tests use nonzero
// numbers for real peers.
boost::uuids::uuid Id(uint8_t first) {
    boost::uuids::uuid id = boost::uuids::nil_uuid();
    id.data[0] = first;
    return id;
}

// The handle is a plain number cast to a pointer. It serves as a key to compare, and this file
// never dereferences it.
ConnectionContext Context(uintptr_t handle, uint8_t peer) {
    ConnectionContext context;
    context.Connection.connection = reinterpret_cast<void*>(handle);
    context.Uuid = Id(peer);
    return context;
}

TEST(UserContextTest, KeepsThePeersContextsByHandle) {
    UserContext user(Id(1));
    EXPECT_EQ(user.GetUUID(), Id(1));
    EXPECT_TRUE(user.IsEmpty());
    EXPECT_TRUE(user.GetConnectionContext().empty());

    ConnectionContext high = Context(0x300, 1), low = Context(0x100, 1), again = Context(0x300, 1);
    EXPECT_TRUE(user.AddConnectionContext(&high));
    EXPECT_TRUE(user.AddConnectionContext(&low));
    // The list is ordered by handle, not by insertion: 0x300 was added first, yet 0x100 comes
    // first.
    EXPECT_EQ(user.GetConnectionContext(), (std::vector<ConnectionContext*>{&low, &high}));
    // A second context with handle 0x300 takes the place of the first and still returns true, so
    // the list stays at two entries.
    EXPECT_TRUE(user.AddConnectionContext(&again));
    EXPECT_EQ(user.GetConnectionContext(), (std::vector<ConnectionContext*>{&low, &again}));
    EXPECT_EQ(user.GetConnectionContext(reinterpret_cast<void*>(0x300)), &again);
    EXPECT_EQ(user.GetConnectionContext(reinterpret_cast<void*>(0x200)), nullptr);

    // Removing a handle that was never added changes nothing; both entries remain.
    user.RemoveConnectionContext(reinterpret_cast<void*>(0x200));
    EXPECT_EQ(user.GetConnectionContext().size(), 2u);
    user.RemoveConnectionContext(reinterpret_cast<void*>(0x100));
    user.RemoveConnectionContext(reinterpret_cast<void*>(0x300));
    EXPECT_TRUE(user.IsEmpty());
}

// The context's Uuid must equal the user's: peer 2 is refused by user 1, and so is a null pointer.
// A refused context leaves the user empty.
TEST(UserContextTest, RefusesContextsOfAnotherPeer) {
    UserContext user(Id(1));
    ConnectionContext other = Context(0x100, 2);
    EXPECT_FALSE(user.AddConnectionContext(&other));
    EXPECT_FALSE(user.AddConnectionContext(nullptr));
    EXPECT_TRUE(user.IsEmpty());
}

TEST(UserContextTest, ADefaultUserContextTakesAnAssignedOne) {
    UserContext user;
    EXPECT_TRUE(user.GetUUID().is_nil());
    ConnectionContext context = Context(0x100, 4);
    // Assignment replaces the nil id with Id(4), which is what lets the context of peer 4 be added
    // next.
    user = UserContext(Id(4));
    EXPECT_TRUE(user.AddConnectionContext(&context));
    // The copy finds the same context object by address, so copying a user shares its contexts and
    // does not duplicate them.
    const UserContext copy = user;
    EXPECT_EQ(copy.GetConnectionContext(reinterpret_cast<void*>(0x100)), &context);
}

// Both references must have one address, so the empty context can be recognised by comparing
// pointers.
TEST(ConnectionContextTest, EmptyIsOneObjectWithoutConnection) {
    const ConnectionContext& first = ConnectionContext::Empty;
    const ConnectionContext& second = ConnectionContext::Empty;
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.Connection.connection, nullptr);
    EXPECT_TRUE(first.Uuid.is_nil());
    // Not every field of the empty context is zero: PendingAction is -1 and eventTime is already
    // set.
    EXPECT_EQ(first.PendingAction, -1);
    EXPECT_NE(first.Connection.eventTime, 0);
}

}  // namespace
