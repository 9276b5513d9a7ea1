// lineserver: the protocol stack below the services, to be driven from outside. The
// transport, the packet dispatcher and one folder-lookup service that answers get and set
// from a JSON parameter model file (plus the block, echo and throw words of
// LineServerService). Runs until SIGTERM or SIGINT. A test tool; never installed.
//
//   lineserver ADDRESS PORT MODEL-FILE [CERT-FILE KEY-FILE]
//
// With a certificate and key the TCP listener speaks TLS. Prints "lineserver listening"
// on standard output once the sockets are bound. The log is off unless the environment
// names a level in LINESERVER_LOG_LEVEL (0-7; lines go to standard output). Exit status 0
// after a signal, 1 when it cannot start, 2 for bad arguments.

#include <boost/asio/ip/address.hpp>
#include <boost/asio/signal_set.hpp>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <optional>
#include <iostream>
#include <string>

#include "EP_STRUCT.h"
#include "EventLoop.h"
#include "IOstrelLibrary.h"
#include "JSONStorage.h"
#include "LineServerService.h"
#include "OstrelLibraryOwner.h"
#include "TarvinoxLog.h"
#include "TestFiles.h"

TarvinoxLog g_Log;

namespace {

int Usage() {
    std::cerr << "usage: lineserver ADDRESS PORT MODEL-FILE [CERT-FILE KEY-FILE]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 6) return Usage();
    boost::system::error_code error;
    const boost::asio::ip::address address = boost::asio::ip::make_address(argv[1], error);
    const std::string portText = argv[2];
    if (error || portText.empty() || portText.size() > 5 ||
        portText.find_first_not_of("0123456789") != std::string::npos || std::stoul(portText) > 65535) {
        return Usage();
    }
    const std::optional<std::string> model = zqtest::fileContent(argv[3]);
    if (!model) {
        std::cerr << "lineserver: cannot read " << argv[3] << "\n";
        return 1;
    }

    g_Log._fileLogging = false;
    g_Log._consoleEcho = false;
    if (const char* level = std::getenv("LINESERVER_LOG_LEVEL")) {
        g_Log._level = static_cast<unsigned int>(std::atoi(level));
        g_Log._consoleEcho = true;
    }

    Tarvinox::JSONStorage storage(nullptr, *model);
    Tarvinox::IOstrelLibrary* transport = Tarvinox::GetOstrelLibrary();
    if (argc == 6) {
        transport->SetTlsCertFile(argv[4]);
        transport->SetTlsKeyFile(argv[5]);
        transport->SetTlsLevel(1);
    }
    auto* service = new lineserver::LineServerService(transport, &storage);
    // No runtime here to take the replies that reach the dispatcher's own observer.
    auto* dispatcher = new Tarvinox::OstrelLibraryOwner(nullptr);
    service->Register(*dispatcher, dispatcher);
    dispatcher->Start(transport, "*");

    Tarvinox::EP_STRUCT endpoint;
    endpoint.address = address;
    endpoint.port = static_cast<uint16_t>(std::stoul(portText));
    endpoint.subnet = boost::asio::ip::address_v4::any();
    int status = 0;
    try {
        transport->Start(endpoint, Tarvinox::TRANSPORT_BOTH);
    } catch (const std::exception& e) {
        std::cerr << "lineserver: cannot start: " << e.what() << "\n";
        status = 1;
    }

    if (status == 0) {
        boost::asio::io_context& loop = transport->GetIOService();
        boost::asio::signal_set signals(loop, SIGINT, SIGTERM);
        signals.async_wait([&](const boost::system::error_code&, int) {
            transport->Stop(nullptr);
            loop.stop();
        });
        std::cout << "lineserver listening on " << argv[1] << " port " << endpoint.port << std::endl;
        Tarvinox::RunEventLoop(loop, &g_Log);
    }

    dispatcher->Stop();
    delete service;
    transport->Destroy();
    return status;
}
