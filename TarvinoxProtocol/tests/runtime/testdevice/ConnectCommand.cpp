/*
 * Parses a connect line on the calling thread, posts the connection attempt to the IO thread and
 * waits on a future for the text to print. The wait lasts until the posted work has run, so the
 * caller must be a thread other than the one running that work.
 */
#include "ConnectCommand.h"

#include <boost/uuid/uuid.hpp>

#include <future>
#include <memory>
#include <ostream>
#include <sstream>

#include "ConnectionHandle.h"
#include "IGUIDConnection.h"
#include "ITarvinoxDriver.h"
#include "ParseGuid.h"

namespace testdevice {

namespace {

/// The answer for the handle MakeNewConnection gave.
std::string Answer(Tarvinox::ConnectionHandle handle, const std::string& uuid) {
    // Two different outcomes: kNoConnection says the peer already has a connection, null that none
    // could be made.
    if (handle == Tarvinox::kNoConnection) return "already connected to " + uuid;
    if (handle == nullptr) return "cannot connect to " + uuid;
    return "connecting to " + uuid;
}

}  // namespace

bool ConnectCommand::Handle(const std::string& line, std::ostream& out) {
    std::istringstream words(line);
    std::string command, uuidText, address, port, rest;
    words >> command;
    if (command != "connect") return false;
    boost::uuids::uuid uuid;
    // A fifth word lands in rest and makes the line a usage error. The port stays text, so its
    // range is not checked here.
    if (!(words >> uuidText >> address >> port) || (words >> rest) || !Tarvinox::ParseGuid(uuidText, uuid)) {
        out << "usage: connect UUID ADDRESS PORT" << std::endl;
        return true;
    }
    // The library's state belongs to its IO thread: the call runs there, the answer
    // comes back here.
    Tarvinox::ITarvinoxDriver* driver = Tarvinox::CreateDriver();
    // A std::promise can only be moved; holding it through a shared_ptr keeps the lambda copyable.
    auto answer = std::make_shared<std::promise<std::string>>();
    driver->Post([driver, answer, uuid, uuidText, address, port]() {
        Tarvinox::IGUIDConnection* connections = driver->GetGUIDConnection();
        answer->set_value(connections == nullptr ? "cannot connect to " + uuidText
                                                 : Answer(connections->MakeNewConnection(uuid, false, address.c_str(),
                                                                                         port.c_str(), nullptr, nullptr),
                                                          uuidText));
    });
    try {
        out << answer->get_future().get() << std::endl;
    } catch (const std::future_error&) {
        out << "cannot connect to " << uuidText << ": the device is stopping" << std::endl;
    }
    return true;
}

}  // namespace testdevice
