/*
 * Checks the form of a line on the calling thread and posts the work to the IO thread, where
 * Transfer finds the peer's connection, sets up the local side and then sends the message. The
 * constructor separately registers a handler that prints the peers' replies, so a started transfer
 * is answered twice: at once by Transfer, later by the reply.
 */
#include "FileTransferConsole.h"

#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <ostream>
#include <sstream>

#include "ConnectionContext.h"
#include "FakeDeviceState.h"
#include "IFileTransferService.h"
#include "IGUIDConnection.h"
#include "ITarvinoxDriver.h"
#include "MessageSignalData.h"
#include "ParseGuid.h"

namespace testdevice {

FileTransferConsole::FileTransferConsole(Tarvinox::ITarvinoxDriver& driver, FakeDeviceState& deviceState,
                                         std::ostream& out)
    : _driver(driver), _deviceState(deviceState), _out(out) {
    const auto replies = [this](Tarvinox::MessageSignalData& data) {
        // Messages without a command, and requests as opposed to replies, are not printed.
        if (data.Command() == nullptr || !data.Command()->GetIsReply()) return;
        _out << "file reply: " << data.Text() << std::endl;
    };
    Tarvinox::IFileTransferService* service = _driver.GetFileTransferService();
    service->AddMessageHandler("putfile", replies);
    service->AddMessageHandler("getfile", replies);
}

bool FileTransferConsole::Handle(const std::string& line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "fwupdate") {
        std::string refusal;
        words >> refusal;
        std::string text;
        // Takes the rest of the line with its inner blanks: "fwupdate refusal not right now" gives
        // "not right now".
        std::getline(words >> std::ws, text);
        if (refusal != "refusal") return false;
        _driver.Post([this, text]() {
            _deviceState.SetFirmwareRefusal(text);
            _out << "fwupdate refusal " << text << std::endl;
        });
        return true;
    }
    if (command != "putfile" && command != "getfile") return false;
    std::string uuid, from, to, rest;
    uint32_t blockSize = 0;
    // When the third argument ends the line, eof is set and blockSize stays 0; otherwise a number
    // must follow, and nothing after it. This relies on ConsoleCommands having removed trailing
    // blanks, which would look like a missing number.
    if (!(words >> uuid >> from >> to) || (!words.eof() && !(words >> blockSize)) || (words >> rest)) {
        _out << "usage: " << command << " UUID " << (command == "putfile" ? "LOCAL REMOTE" : "REMOTE LOCAL")
             << " [BLOCKSIZE]" << std::endl;
        return true;
    }
    const bool put = command == "putfile";
    _driver.Post([this, put, uuid, from, to, blockSize]() { Transfer(put, uuid, from, to, blockSize); });
    return true;
}

void FileTransferConsole::Transfer(bool put, const std::string& uuidText, const std::string& from,
                                   const std::string& to, uint32_t blockSize) {
    boost::uuids::uuid uuid;
    Tarvinox::IGUIDConnection* connections = _driver.GetGUIDConnection();
    // The UUID is parsed before the lookup uses it. Text that does not parse gives null, and so is
    // answered as "not connected" rather than with the usage.
    const Tarvinox::ConnectionContext* context =
        connections != nullptr && Tarvinox::ParseGuid(uuidText, uuid) ? &connections->GetConnectionByUuid(uuid)
                                                                       : nullptr;
    if (context == nullptr || !context->Connection.isConnected) {
        _out << "not connected to " << uuidText << std::endl;
        return;
    }
    const Tarvinox::ConnectionHandle connection = context->Connection.connection;
    Tarvinox::IFileTransferService* service = _driver.GetFileTransferService();
    const char* word = put ? "putfile" : "getfile";
    uint64_t length = 0;
    // The local file is from for a put and to for a get, which is why a refusal names a different
    // argument for each. When set-up fails, no message is sent.
    if (put ? !service->SetupSendFile(connection, from.c_str(), blockSize, length, false)
            : !service->SetupGetFile(connection, to.c_str(), blockSize)) {
        _out << word << " refused " << (put ? from : to) << std::endl;
        return;
    }
    if (put) {
        // The length announced is the variable that was handed to SetupSendFile, so this call has
        // to come after it.
        service->SendPutFile(connection, to.c_str(), length, blockSize);
    } else {
        service->SendGetFile(connection, from.c_str(), blockSize);
    }
    _out << word << " started " << from << std::endl;
}

}  // namespace testdevice
