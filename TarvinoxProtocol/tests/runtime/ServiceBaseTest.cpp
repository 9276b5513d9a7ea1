// The service base: a service's own map handed to the dispatcher, and the order in which
// the service, the runtime and the program's handlers observe a word.
#include <gtest/gtest.h>

#include <boost/signals2/connection.hpp>

#include <string>
#include <vector>

#include "FakeTransport.h"
#include "FixedOrderMessage.h"
#include "IGiveMessageMapToMessageReceiver.h"
#include "IServiceBase.h"
#include "IServiceBaseImpl.h"
#include "OstrelLibraryOwner.h"

namespace {

using dispatchertest::FakeTransport;
using Tarvinox::MessageSignalData;
using Tarvinox::MessageSignalFactory;

// Pins the order in which the observers of one word run: the service's own, then the runtime's,
// then added handlers in the order they were added. TestService connects itself to its signal in
// its constructor, and the fixture hands its map to the dispatcher before starting it on the fake
// transport. An offered line then raises the signal, and each observer appends its name to the
// shared order vector.
void* const kServiceBaseTcp = reinterpret_cast<void*>(0x1000);

class PutFile : public Tarvinox::FixedOrderMessage {
public:
    PutFile() : FixedOrderMessage(nullptr) {}
    const char* CommandName() const override { return "putfile"; }
    Tarvinox::Message* NewInstance() const override { return new PutFile(); }
};
Tarvinox::Message* CreatePutFile() { return new PutFile(); }

/// A service interface with one operation of its own.
class ITestService : public Tarvinox::IServiceBase {
public:
    virtual int Own() = 0;

protected:
    ~ITestService() = default;
};

/// A service as every service is built: its own map with one signal per word, its own
/// observer connected first.
class TestService : public Tarvinox::ISignalObserver<MessageSignalData>,
                    public Tarvinox::IGiveMessageMapToMessageReceiver,
                    public Tarvinox::IServiceBaseImpl<ITestService> {
public:
    explicit TestService(std::vector<std::string>& order) : _order(order) {
        // The map entry holds the address of the signal, which stays a member of the service, so
        // the service must live as long as a dispatcher can raise the word.
        _messageMap.SetMessageSignalFactory(MessageSignalFactory("putfile", &_putFileSignal, CreatePutFile, nullptr));
        // Connecting here, before any other code can reach the signal, is what puts the service
        // first.
        _connection = _putFileSignal.Connect(static_cast<Tarvinox::ISignalObserver<MessageSignalData>*>(this));
    }
    ~TestService() { _putFileSignal.Disconnect(_connection); }

    void SignalRaised(MessageSignalData&) override { _order.push_back("service"); }
    void GiveMessageMapToMessageReceiver(Tarvinox::ICombineMessageSignalMaps* receiver) override {
        GiveEntriesTo(receiver);
    }
    int Own() override { return 7; }
    Tarvinox::Signal<MessageSignalData>& PutFileSignal() { return _putFileSignal; }

private:
    std::vector<std::string>& _order;
    Tarvinox::Signal<MessageSignalData> _putFileSignal;
    boost::signals2::connection _connection;
};

class ServiceBaseTest : public testing::Test {
protected:
    void SetUp() override {
        dispatcher = new Tarvinox::OstrelLibraryOwner(nullptr);
        service.GiveMessageMapToMessageReceiver(dispatcher);
        // The runtime's activity observer comes after the service's own.
        service.PutFileSignal().Connect([this](MessageSignalData&) { order.push_back("runtime"); });
        ASSERT_TRUE(dispatcher->Start(&transport, "*"));
    }
    // TearDown runs before the fixture's members are destroyed, so the dispatcher stops while the
    // service's signals and the transport still exist.
    void TearDown() override { dispatcher->Stop(); }

    // Declared before service, which keeps a reference to it, so it is built earlier and destroyed
    // later.
    std::vector<std::string> order;
    TestService service{order};
    FakeTransport transport;
    Tarvinox::OstrelLibraryOwner* dispatcher = nullptr;
};

TEST_F(ServiceBaseTest, HandlersRunAfterTheServiceAndTheRuntimeInTheOrderAdded) {
    ITestService& face = service;
    // Words are matched without regard to case or a leading @: PUTFILE, @PutFile and the offered
    // PutFile all reach the one putfile signal.
    face.AddMessageHandler("PUTFILE", [this](MessageSignalData&) { order.push_back("first"); });
    face.AddMessageHandler("@PutFile", [this](MessageSignalData&) { order.push_back("second"); });
    transport.Offer(kServiceBaseTcp, "PutFile {}\n");
    EXPECT_EQ(order, (std::vector<std::string>{"service", "runtime", "first", "second"}));
    EXPECT_EQ(face.Own(), 7);
}

TEST_F(ServiceBaseTest, AWordTheServiceDoesNotServeConnectsNothing) {
    bool called = false;
    service.AddMessageHandler("getfile", [&](MessageSignalData&) { called = true; });
    // An empty word is treated like an unknown one: nothing is connected, and the call does not
    // fail.
    service.AddMessageHandler("", [&](MessageSignalData&) { called = true; });
    transport.Offer(kServiceBaseTcp, "putfile {}\ngetfile {}\n");
    EXPECT_FALSE(called);
    EXPECT_EQ(order, (std::vector<std::string>{"service", "runtime"}));
    // The unknown word went to the dispatcher's fallback.
    EXPECT_EQ(transport.SentTo(kServiceBaseTcp), "@unrecognized {\"unrecognized\":\"getfile\"}\n");
}

TEST_F(ServiceBaseTest, TheSameHandlerAddedTwiceRunsTwice) {
    int calls = 0;
    const auto handler = [&](MessageSignalData&) { ++calls; };
    service.AddMessageHandler("putfile", handler);
    // Handlers are not checked for duplicates, so one offered line raises calls to 2. A caller
    // that wants a single run must add its handler once.
    service.AddMessageHandler("putfile", handler);
    transport.Offer(kServiceBaseTcp, "putfile {}\n");
    EXPECT_EQ(calls, 2);
}

}  // namespace
