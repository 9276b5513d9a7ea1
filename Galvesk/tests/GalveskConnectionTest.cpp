// The connection callback: what a connection that a console command asked for sends once
// it is up, by the action stored in its context.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ConnectionContext.h"
#include "IDeviceStateService.h"
#include "IGUIDConnection.h"
#include "TestGalvesk.h"

namespace {

using galvesktest::RecordingDriver;
using galvesktest::SettingsTest;
using galvesktest::TestGalvesk;
using testing::_;
using testing::ReturnRef;

// Stands in for the connection table. The device fetches the context of a new connection from here
// by handle, and that lookup is the one call on this mock the tests expect.
class MockConnections : public Tarvinox::IGUIDConnection {
public:
    MOCK_METHOD(const Tarvinox::ConnectionContext&, GetConnectionByUuid, (const boost::uuids::uuid&), (override));
    MOCK_METHOD(const Tarvinox::ConnectionContext&, GetConnectionByHandle, (Tarvinox::ConnectionHandle),
                (override));
    // The three MakeConnection overloads share one mock name, so an expectation on it has to
    // settle the overload through its number of arguments.
    MOCK_METHOD(Tarvinox::ConnectionHandle, MakeConnection, (const boost::uuids::uuid&, const Tarvinox::Message*),
                (override));
    MOCK_METHOD(Tarvinox::ConnectionHandle, MakeNewConnection,
                (const boost::uuids::uuid&, const Tarvinox::Message*), (override));
    MOCK_METHOD(Tarvinox::ConnectionHandle, MakeConnection,
                (const boost::uuids::uuid&, bool, const char*, const char*, const char*, const char*), (override));
    MOCK_METHOD(Tarvinox::ConnectionHandle, MakeConnection,
                (const boost::uuids::uuid&, bool, const char*, const char*, const char*, const char*, int),
                (override));
    MOCK_METHOD(Tarvinox::ConnectionHandle, MakeNewConnection,
                (const boost::uuids::uuid&, bool, const char*, const char*, const char*, const char*), (override));
};

// Records what the device sends once a connection is up. A test names the one request it expects,
// and any other request fails it.
class MockDeviceStateService : public Tarvinox::IDeviceStateService {
public:
    MOCK_METHOD(void, AddMessageHandler, (const std::string&, std::function<void(Tarvinox::MessageSignalData&)>),
                (override));
    MOCK_METHOD(void, SendGetDeviceState, (Tarvinox::ConnectionHandle), (override));
    MOCK_METHOD(void, ReplyGetDeviceState, (Tarvinox::ConnectionHandle), (override));
    MOCK_METHOD(void, ReplyMute, (Tarvinox::ConnectionHandle, bool), (override));
    MOCK_METHOD(void, SendSetMute, (Tarvinox::ConnectionHandle, bool), (override));
    MOCK_METHOD(void, ReplyLocate, (Tarvinox::ConnectionHandle, bool), (override));
    MOCK_METHOD(void, SendSetLocate, (Tarvinox::ConnectionHandle, bool), (override));
    MOCK_METHOD(void, SendGetPreset, (Tarvinox::ConnectionHandle), (override));
    MOCK_METHOD(void, ReplyGetPreset, (Tarvinox::ConnectionHandle, const std::string&, const std::string&, bool),
                (override));
    MOCK_METHOD(void, SendListPresets, (Tarvinox::ConnectionHandle), (override));
    MOCK_METHOD(void, ReplyListPresets, (Tarvinox::ConnectionHandle, const std::vector<Tarvinox::ListPresetsStruct>&),
                (override));
    MOCK_METHOD(void, SendSetIP, (Tarvinox::ConnectionHandle, const SETIP_SETTINGS&), (override));
    MOCK_METHOD(void, ReplySetIP, (Tarvinox::ConnectionHandle, const SETIP_SETTINGS&), (override));
};

/// The recording driver with the runtime's connections and device state service.
class ConnectionDriver : public RecordingDriver {
public:
    // Hands out the address of a member, so the driver keeps ownership and has to outlive the
    // device that uses the mock.
    Tarvinox::IGUIDConnection* GetGUIDConnection() override { return &connections; }
    Tarvinox::IDeviceStateService* GetDeviceStateService() override { return &deviceState; }
    // StrictMock turns a call without an expectation into a failure, which is what lets a test
    // prove that nothing was sent.
    testing::StrictMock<MockConnections> connections;
    testing::StrictMock<MockDeviceStateService> deviceState;
};

class ConnectionTest : public SettingsTest {
protected:
    ConnectionTest() { _device.StartStore(); }

    /// A connection coming up whose context holds `action`.
    void ConnectionUp(int action) {
        // The action has to be in the context before OnConnection runs, because the callback picks
        // its request from it.
        context.PendingAction = action;
        result.connection = handle;
        result.isConnected = true;
        // ReturnRef hands out a reference to the fixture's own context, which therefore stays
        // valid through the callback. WillOnce allows exactly one lookup.
        EXPECT_CALL(_driver.connections, GetConnectionByHandle(handle)).WillOnce(ReturnRef(context));
        _device.OnConnection(result);
        // Checking here reports a missing lookup under the action that caused it, and leaves the
        // mock empty for the next call of this helper in a loop.
        testing::Mock::VerifyAndClearExpectations(&_driver.connections);
    }

    // Declared before _device, which takes its address; members are destroyed in reverse order, so
    // the device goes while the driver still exists.
    ConnectionDriver _driver;
    TestGalvesk _device{&_driver};
    Tarvinox::ConnectionContext context;
    Tarvinox::IOstrelSignals::ConnectionResult result;
    // An arbitrary non-null value that only serves as an identity to compare in these tests.
    Tarvinox::ConnectionHandle handle = reinterpret_cast<Tarvinox::ConnectionHandle>(0x40);
};

// Action 3 is the number the console's getdevicestate passes to MakeConnection. The expectation
// comes first because gmock wants it set before the call it matches.
TEST_F(ConnectionTest, GetDeviceStateIsAskedOnTheNewConnection) {
    EXPECT_CALL(_driver.deviceState, SendGetDeviceState(handle));
    ConnectionUp(3);
}

TEST_F(ConnectionTest, AConnectionWithoutActionSendsNothing) {
    // The strict mocks refuse any other call; the driver stops the test on any other use.
    for (int action : {-1, 0, 7, 99}) {
        // All four actions fail at the same source line, so the trace is what tells them apart.
        SCOPED_TRACE(action);
        ConnectionUp(action);
    }
}

}  // namespace
