#pragma once

// The installed device programs as a test starts them in its workplace (DeviceWorkplace):
// galvesk serving a descriptor, tollaver a model file, each with a test's folder of
// parameters beside its own.
// Header only.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TestFiles.h"

namespace zqtest {

/// One of the installed device programs.
struct Device {
    const char* name;
    uint16_t port;
    const char* started;  ///< the line it prints once it serves
};

inline const Device kGalvesk{"galvesk", 4197, "TQD004I Networking started"};
inline const Device kTollaver{"tollaver", 4464, "TarvinoxSample::Run - Tarvinox started"};

/// Writes what `device` serves into the current folder (its own parameters and the JSON
/// members `folder`, e.g. R"("p":{".type":"obj",...})") and starts it on `address`; the
/// caller waits for `device.started`. galvesk listens on its default address. With
/// `wrapper`, that program runs it (its words, then the device's).
inline std::unique_ptr<ChildProcess> launchDevice(const Device& device, const std::string& folder,
                                                  const std::string& address,
                                                  const std::vector<std::string>& wrapper = {}) {
    std::vector<std::string> argv;
    if (std::string(device.name) == kGalvesk.name) {
        writeFileCreatingFolders("Device/CommonConfig/Descriptor.json", std::string(R"({".type":"obj",)") + folder + "}");
        argv = {"/usr/bin/galvesk"};
    } else {
        writeFileCreatingFolders("m.json",
                                 std::string(R"({"configuration":{"device":{"classname":"sampleclass","name":"",)"
                                             R"("node":"500","devicestate":"","guid":"","version":"1.0",)"
                                             R"("protocolversion":"3"}},)") +
                                     folder + "}");
        argv = {"/usr/bin/tollaver", "dev1", "0123456789abcdef0123456789abcdef", "00:1a:2b:3c:4d:5e",
                "255.0.0.0", address, address, std::to_string(device.port), "m.json"};
    }
    argv.insert(argv.begin(), wrapper.begin(), wrapper.end());
    auto program = std::make_unique<ChildProcess>(argv);
    program->launch();
    return program;
}

/// A self-signed certificate and its key where galvesk looks for them by default (the
/// current folder), with `dh` its Diffie-Hellman parameters too; TLS on for the galvesk
/// started next. False when a file could not be made.
inline bool useGalveskTls(bool dh) {
    if (std::system("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                    "-subj /CN=galvesk -keyout key.pem -out cert.pem 2>/dev/null") != 0) {
        return false;
    }
    if (dh && std::system("openssl genpkey -genparam -algorithm DH -pkeyopt dh_param:ffdhe2048 "
                          "-out dh2048.pem 2>/dev/null") != 0) {
        return false;
    }
    setenv("Galvesk_TlsLevel", "1", 1);
    return true;
}

}  // namespace zqtest
