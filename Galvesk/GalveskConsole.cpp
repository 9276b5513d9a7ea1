// The console command set of Galvesk. The console reads on a thread of its own (the main
// thread waits for the stop signals); every call it makes into the library runs on the IO
// thread through RunInLibrary.
#include <exception>
#include <system_error>
#include <future>
#include <iomanip>
#include <iostream>

#include "ConsoleText.h"
#include "Galvesk.h"
#include "GalveskList.h"
#include "GalveskServiceList.h"
#include "IDiscoveryService.h"
#include "IFileTransferService.h"
#include "IGUIDConnection.h"
#include "IStorage.h"
#include "ITarvinoxDriver.h"
#include "SettingsVars.h"
#include "TarvinoxHost.h"

namespace {


/// Pending connection actions of the console's remote commands.
constexpr int kStorePresetAction = 1;
// These numbers travel through ConnectTo into MakeConnection as the action, so each command needs
// its own. Value 5 is missing here because GalveskController.cpp uses it for kSendFirmwareAction;
// a new action must be free in both files.
constexpr int kRecallPresetAction = 2;
constexpr int kDeviceStateAction = 3;
constexpr int kPutFileAction = 4;
constexpr int kCancelPutFileAction = 6;

/// The setting called `name`, without a message for a name that is none.
const SettingsVar* FindSetting(const std::string& name) {
    // The table has no stored length: an entry with a null name ends it, and dropping that entry
    // would let the loop run past the array. The match is exact, so case counts.
    for (const SettingsVar* var = g_SettingsVars; var->name != nullptr; ++var) {
        if (name == var->name) return var;
    }
    return nullptr;
}

/// A value peers may have set, its control characters shown as the log shows them.
void PrintValue(const std::string& name, const std::string& value) {
    std::cout << name << ": " << TarvinoxLog::Printable(value) << std::endl;
}

}  // namespace

/// The texts that tell the store and recall commands apart.
struct Galvesk::PresetCommandTexts {
    // Compared with the typed word before anything else in the struct is used.
    const char* word;
    const char* received;
    const char* syntax;
    const char* connecting;
    // Logged with the target when ConnectToDevice finds no match, which includes this device's own
    // address.
    const char* notFound;
    // A pointer to member, so that one shared function can write either _storePresetPath or
    // _recallPresetPath without knowing which command it serves.
    std::string Galvesk::*path;
    int action;
};

// ProcessCommand tries these in order and stops at the first that returns true. The setting-name
// handler accepts any word found in g_SettingsVars, so a setting named like a command listed
// before it could not be reached from the console, while one named like a later command would hide
// that command.
const Galvesk::ConsoleCommand Galvesk::kConsoleCommands[] = {
    &Galvesk::ProcessExitCommand,        &Galvesk::ProcessAddCommand,       &Galvesk::ProcessCancelPutfileCommand,
    &Galvesk::ProcessGetCommand,         &Galvesk::ProcessGetconfigCommand, &Galvesk::ProcessHelpCommand,
    &Galvesk::ProcessIdentifyCommand,    &Galvesk::ProcessListCommand,      &Galvesk::ProcessLocateCommand,
    &Galvesk::ProcessPutFileCommand,     &Galvesk::ProcessRecallCommand,    &Galvesk::ProcessRemoveCommand,
    &Galvesk::ProcessSetCommand,         &Galvesk::ProcessSetconfigCommand, &Galvesk::ProcessStoreCommand,
    &Galvesk::ProcessVersionCommand,     &Galvesk::ProcessSettingNameCommand, &Galvesk::GetDeviceInformation,
    &Galvesk::ProcessUpdateCommand,
};

// Returns false for "exit" and "quit" alone, as the sign to stop. Blank lines, handled commands
// and unrecognized input all return true, so a typing mistake does not end the console.
bool Galvesk::ProcessCommand(std::string& line) {
    std::string word;
    std::string rest;
    ConsoleText::SplitCommandLine(line, word, rest);
    if (word.empty()) return true;
    for (const ConsoleCommand command : kConsoleCommands) {
        // A handler's false means either "not my word" or "my word, but refused". Both let the
        // search go on and end in the message below. For example, putfile with bad quotes logs
        // "Invalid syntax", returns false, matches no later handler unless a setting has that
        // name, and then gets TQ8414E as well.
        if ((this->*command)(word, rest)) return word != "exit" && word != "quit";
    }
    LogWithDetail(_log, TarvinoxLog::kError, "TQ8414E Command not recognized or invalid argument",
                  ConsoleText::Trim(line).c_str());
    return true;
}

// Blocks until the work has ended, which is what lets callers capture their locals by reference
// and read results straight after the call. It must not be called from work already running on the
// IO thread: that thread would wait for a task it has yet to run.
void Galvesk::RunInLibrary(const std::function<void()>& work) {
    // Without a driver there is no IO thread to hand the work to, so it runs on the calling
    // thread. Work that uses _driver therefore needs its own null check first, which the commands
    // make before they get here.
    if (_driver == nullptr) {
        work();
        return;
    }
    std::promise<void> done;
    _driver->Post([&work, &done] {
        try {
            work();
            done.set_value();
        } catch (...) {
            // Carries the exception back to the console thread, where get() rethrows it. Without
            // this the exception would escape into the driver's thread and the promise would not
            // be fulfilled.
            done.set_exception(std::current_exception());
        }
    });
    done.get_future().get();
}

// Does no more than claim the word, so that the search stops; ProcessCommand turns the same two
// words into its false result.
bool Galvesk::ProcessExitCommand(std::string& word, std::string&) {
    return word == "exit" || word == "quit";
}

bool Galvesk::ProcessHelpCommand(std::string& word, std::string&) {
    if (word != "help") return false;
    std::cout << ConsoleText::HelpText() << std::flush;
    return true;
}

bool Galvesk::ProcessVersionCommand(std::string& word, std::string&) {
    if (word != "version" && word != "ver") return false;
    std::cout << ConsoleText::VersionBlock() << std::flush;
    return true;
}

bool Galvesk::ProcessAddCommand(std::string& word, std::string& rest) {
    if (word != "add") return false;
    if (_driver == nullptr) return true;
    // The count is checked before the type, so "add device" reports missing parameters, while "add
    // device x y" reports an unknown object type. Both errors are told here and the command still
    // returns true, which keeps TQ8414E from following.
    const std::vector<std::string> words = ConsoleText::SplitWords(rest, 3);
    if (words.size() < 3) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError,
                                  "TQD090E Add command requires parameters: add service <name> <url>");
    } else if (words[0] != "service") {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError, "TQD090E Unknown Add command object type");
    } else {
        RunInLibrary([&] { _driver->GetServiceList().AddService(words[1], "", "", words[2]); });
    }
    return true;
}

bool Galvesk::ProcessRemoveCommand(std::string& word, std::string& rest) {
    if (word != "remove") return false;
    if (_driver == nullptr) return true;
    const std::vector<std::string> words = ConsoleText::SplitWords(rest, 2);
    // Same order of checks as in the add command: "remove device" is short of a word, "remove
    // device x" has an unknown type.
    if (words.size() < 2) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError,
                                  "TQD090E Remove command requires parameters: remove service <name>");
    } else if (words[0] != "service") {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError, "TQD090E Unknown Remove command object type");
    } else {
        RunInLibrary([&] { _driver->GetServiceList().RemoveService(words[1]); });
    }
    return true;
}

bool Galvesk::ProcessListCommand(std::string& word, std::string& rest) {
    if (word != "list") return false;
    // An unknown or absent kind ends in false, so ProcessCommand reports it as an invalid
    // argument.
    const std::string what = ConsoleText::FirstWord(rest);
    if (what == "devices") return ProcessListDevicesCommand();
    if (what == "interfaces") return ProcessListInterfacesCommand();
    if (what == "services") return ProcessListServicesCommand();
    return what == "subscribers";
}

bool Galvesk::ProcessListDevicesCommand() {
    if (_driver == nullptr) return true;
    // The whole listing is one piece of work, so nothing else on the IO thread can change the
    // device list halfway through the loop.
    RunInLibrary([this] {
        std::vector<Tarvinox::GalveskList>& devices = _driver->GetDeviceList();
        if (devices.empty()) {
            TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kInfo, "TQD090I No devices defined");
            return;
        }
        // The texts come from disco replies: their control characters show as the log shows them.
        int number = 1;
        for (const Tarvinox::GalveskList& device : devices) {
            // setw holds for the next item alone and pads without cutting. The width of 30 falls
            // on the blank text, so the GUID starts after 3 + 16 + 20 + 30 = 69 columns, or
            // further right when a name or address overruns its column.
            std::cout << std::left << std::setw(3) << number++ << std::setw(16)
                      << TarvinoxLog::Printable(device.FriendlyName()) << std::setw(20)
                      << TarvinoxLog::Printable(device.GetIPAddressStr()) << std::setw(30) << "    "
                      << TarvinoxLog::Printable(device._guidText) << '\n';
        }
        std::cout << std::flush;
    });
    return true;
}

// Needs no driver: the host object is local, and the work runs on the calling thread.
bool Galvesk::ProcessListInterfacesCommand() {
    Tarvinox::TarvinoxHost host;
    std::string name;
    try {
        name = host.Name();
    } catch (const std::system_error&) {
        // An unreadable host name leaves the line without a name.
    }
    std::cout << "Hostname: " << name << '\n';
    std::cout << std::left << std::setw(3) << "#" << std::setw(19) << "MAC" << std::setw(17) << "IPv4"
              << std::setw(37) << "IPv6" << "Name" << '\n';
    // The enumeration reports an interface once per address, each time with all its
    // addresses so far: the last report of each interface is the complete one.
    std::vector<Tarvinox::NetworkInterface> interfaces;
    host.EnumerateInterface([&interfaces](Tarvinox::NetworkInterface& found) {
        // Compares with the last entry alone, so it relies on the reports of one interface coming
        // one after another. Reports eth0, eth0, lo give two entries, the first holding the second
        // eth0 report.
        if (!interfaces.empty() && interfaces.back().Name() == found.Name()) {
            interfaces.back() = found;
        } else {
            interfaces.push_back(found);
        }
        return true;
    });
    int number = 1;
    for (const Tarvinox::NetworkInterface& found : interfaces) {
        std::cout << std::left << std::setw(3) << number++ << std::setw(19) << found.MAC_as_str() << std::setw(17)
                  << found.IPv4() << std::setw(37) << found.IPv6() << found.Name() << '\n';
    }
    std::cout << std::flush;
    return true;
}

bool Galvesk::ProcessListServicesCommand() {
    if (_driver == nullptr) return true;
    RunInLibrary([this] {
        // Serves as both the printed index and the count. Three services print as 0, 1 and 2 and
        // leave it at 3; if it is still 0 after the iteration, there were none. Starting it at 1,
        // as the device list does, would break that last test.
        int number = 0;
        _driver->GetServiceList().Iterate([&number](Tarvinox::GalveskService& service) {
            std::cout << std::left << std::setw(3) << number++ << std::setw(19) << service._name << service._url
                      << '\n';
        });
        std::cout << std::flush;
        if (number == 0) TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kInfo, "TQD090I No services defined");
    });
    return true;
}

bool Galvesk::ProcessGetCommand(std::string& word, std::string& rest) {
    if (word != "get") return false;
    const std::string path = ConsoleText::GetPath(rest);
    if (path.empty()) return true;
    RunInLibrary([&] {
        std::string value;
        // The null test must come first, as it guards the call after it. No storage and an unknown
        // path give the same message, while a known path with an empty value is reported apart, as
        // information.
        if (_storage == nullptr ||
            !_storage->GetValueForPath(path.c_str(), kModelFormat, value, Tarvinox::kNoConnection)) {
            LogWithDetail(_log, TarvinoxLog::kError, "TQ8151E Path not found in descriptor", path.c_str());
        } else if (value.empty()) {
            LogWithDetail(_log, TarvinoxLog::kInfo, "TQ8111I No value defined for parameter", path.c_str());
        } else {
            PrintValue(path, value);
        }
    });
    return true;
}

bool Galvesk::ProcessSetCommand(std::string& word, std::string& rest) {
    if (word != "set") return false;
    std::string path;
    std::string value;
    if (!ConsoleText::SetArguments(rest, path, value) || _storage == nullptr) return true;
    RunInLibrary([&] {
        _storage->SetValueForPath(path.c_str(), kModelFormat, value.c_str(), false);
        // The value is read back, so the console shows what the storage now holds and not what was
        // typed. If the path cannot be read or holds an empty value, nothing is printed.
        std::string stored;
        if (_storage->GetValueForPath(path.c_str(), kModelFormat, stored, Tarvinox::kNoConnection) &&
            !stored.empty())
            PrintValue(path, stored);
    });
    return true;
}

// Here the command word is itself the setting's name: alone it shows the value, with more text it
// sets it. A word that is no setting returns false without a message, since later handlers may
// still claim it.
bool Galvesk::ProcessSettingNameCommand(std::string& word, std::string& rest) {
    const SettingsVar* setting = FindSetting(word);
    if (setting == nullptr) return false;
    RunInLibrary([&] {
        if (rest.empty()) {
            std::string value;
            // A result of 0 from GetSettingsVar prints nothing.
            if (GetSettingsVar(setting->id, value) != 0) PrintValue(setting->name, value);
            return;
        }
        std::string value = rest;
        // ConfigureSetting goes first and can refuse with -1, in which case SetSettingsVar is not
        // called. Both work on the copy, so the caller's text stays as typed.
        if (ConfigureSetting(setting->id, value) != -1) SetSettingsVar(setting->name, value);
    });
    return true;
}

// Shared by getconfig, setconfig, identify and locate, which differ in their texts and in `send`.
// The checks run in the order argument, broadcast setting, driver, so the user hears of a missing
// name first. Each path returns true, as the problem has been reported here or there is nothing to
// send with.
bool Galvesk::SendDiscoveryRequest(std::string& rest, const DiscoveryRequest& send, const char* missing,
                                   const char* disabled, const char* sent) {
    if (rest.empty()) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError, missing);
        return true;
    }
    if (!_broadcast) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kWarning, disabled);
        return true;
    }
    if (_driver == nullptr) return true;
    RunInLibrary([&] {
        Tarvinox::IDiscoveryService* discovery = _driver->GetDiscoveryService();
        // Leaves the work without the `sent` message, so that message appears only after `send`
        // has returned.
        if (discovery == nullptr) return;
        send(*discovery);
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kInfo, sent);
    });
    return true;
}

bool Galvesk::ProcessGetconfigCommand(std::string& word, std::string& rest) {
    if (word != "getconfig") return false;
    // The rest of the line is passed whole and not cut to its first word, so a device name may
    // contain spaces.
    return SendDiscoveryRequest(
        rest, [&rest](Tarvinox::IDiscoveryService& discovery) { discovery.SendGetconfigRequest2(rest); },
        "TQD090E Getconfig command requires a device name parameter",
        "TQD090W Unable to send getconfig command. Set broadcast to yes to enable.",
        "TQD090I Getconfig message sent to device");
}

bool Galvesk::ProcessSetconfigCommand(std::string& word, std::string& rest) {
    if (word != "setconfig") return false;
    return SendDiscoveryRequest(
        rest,
        [this, &rest](Tarvinox::IDiscoveryService& discovery) {
            // Read here, on the IO thread, where a peer's fwupdate may change the settings.
            discovery.SendSetconfigRequest(rest, SettingValue(kDescriptorDevicePathSetting));
        },
        "TQD090E Setconfig command requires a device name parameter",
        "TQD090W Unable to send setconfig command. Set broadcast to yes to enable.",
        "TQD090I Setconfig message sent to network");
}

bool Galvesk::ProcessIdentifyCommand(std::string& word, std::string& rest) {
    if (word != "identify") return false;
    return SendDiscoveryRequest(
        rest, [&rest](Tarvinox::IDiscoveryService& discovery) { discovery.SendIdentifyRequest(rest); },
        "TQD090E Identify command requires a device name parameter",
        "TQD090W Unable to send identify command. Set broadcast to yes to enable.",
        "TQD090I Identify message sent to network");
}

bool Galvesk::ProcessLocateCommand(std::string& word, std::string& rest) {
    if (word != "locate") return false;
    return SendDiscoveryRequest(
        rest, [&rest](Tarvinox::IDiscoveryService& discovery) { discovery.SendLocateRequest(rest); },
        "TQD090E Locate command requires a device name parameter",
        "TQD090W Unable to send locate command. Set broadcast to yes to enable.",
        "TQD090I Locate message sent to network");
}

std::string Galvesk::OwnAddress() {
    return _listenerAddress;
}

// Connects to the first listed device whose address text equals `address`; no name is looked up.
// True means that a connection was requested, not that it succeeded. With skipOwn, this device's
// own address counts as not found. The caller must have checked _driver.
bool Galvesk::ConnectToDevice(const std::string& address, int action, bool skipOwn, const char* connecting) {
    bool found = false;
    RunInLibrary([&] {
        const std::string own = OwnAddress();
        for (Tarvinox::GalveskList& device : _driver->GetDeviceList()) {
            const std::string deviceAddress = device.GetIPAddressStr();
            if (deviceAddress != address || (skipOwn && deviceAddress == own)) continue;
            ConnectTo(device, action, connecting);
            found = true;
            // Leaves the lambda, not the method, so a second entry with the same address gets no
            // connection.
            return;
        }
    });
    return found;
}

// Leaves out this device itself, and says nothing when no other device is listed. The caller must
// have checked _driver.
void Galvesk::ConnectToAllDevices(int action, const char* connecting) {
    RunInLibrary([&] {
        const std::string own = OwnAddress();
        for (Tarvinox::GalveskList& device : _driver->GetDeviceList()) {
            if (device.GetIPAddressStr() != own) ConnectTo(device, action, connecting);
        }
    });
}

// Meant to be called from within RunInLibrary, as its callers do, because it uses the driver's
// connection object. A null `connecting` leaves out the trace line. The local address string keeps
// its c_str() pointer valid through both calls.
void Galvesk::ConnectTo(Tarvinox::GalveskList& device, int action, const char* connecting) {
    const std::string address = device.GetIPAddressStr();
    if (connecting != nullptr) LogWithDetail(_log, TarvinoxLog::kTrace, connecting, address.c_str());
    _driver->GetGUIDConnection()->MakeConnection(device._guid, device._dhcpEnabled, address.c_str(),
                                                 device._portText.c_str(), device._subnetMaskText.c_str(),
                                                 device._gatewayText.c_str(), action);
}

bool Galvesk::ProcessPutFileCommand(std::string& word, std::string& rest) {
    if (word != "putfile") return false;
    std::string path;
    std::string address;
    const ConsoleText::QuotedPair quotes = ConsoleText::PutFileArguments(rest, path, address);
    // MakeConnection is given an action number but no file name, so the path has to be in
    // _putFilePath before the connection is requested. It is also replaced when the command is
    // then refused because its quotes are not kBoth.
    if (quotes != ConsoleText::QuotedPair::kTooFew) RunInLibrary([&] { _putFilePath = path; });
    if (quotes != ConsoleText::QuotedPair::kBoth) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError, "Invalid syntax");
        return false;
    }
    if (path.empty() || address.empty() || _driver == nullptr) return false;
    // Passes false for skipOwn, so putfile accepts this device's own address, unlike store, recall
    // and getdevicestate.
    if (!ConnectToDevice(address, kPutFileAction, false, nullptr)) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kInfo, "\n device not found!!!!");
        return false;
    }
    return true;
}

bool Galvesk::ProcessCancelPutfileCommand(std::string& word, std::string& rest) {
    if (word != "cancelputfile") return false;
    const std::string address = ConsoleText::FirstWord(rest);
    if (!address.empty()) {
        // A missing driver and an unlisted address share the message below, and the false result
        // adds TQ8414E to it.
        if (_driver != nullptr && ConnectToDevice(address, kCancelPutFileAction, false, nullptr)) return true;
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError, "TQD200E Device name not found");
        return false;
    }
    // Without an address the command cancels the transfer held in _putFileConnection. Test and
    // cancel are one piece of work, so no other task on the IO thread can end the transfer between
    // them.
    RunInLibrary([this] {
        if (_putFileConnection == Tarvinox::kNoConnection) {
            TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kInfo, "TQD200I No active file handle");
            return;
        }
        CancelConsolePutFile();
    });
    return true;
}

bool Galvesk::ProcessStoreCommand(std::string& word, std::string& rest) {
    static const PresetCommandTexts texts{
        "store",
        "TQ7740I Received store console command",
        "TQ7741E Command syntax: \"store presets\" \"ALL\"|<ip-address> <path>",
        "TQ7742I Connecting to remote system",
        "TQ7743E Device not found",
        &Galvesk::_storePresetPath,
        kStorePresetAction,
    };
    // The word must be tested first: ProcessPresetCommand logs the "received" text at once, and
    // would do so for other commands too if the operands were swapped.
    return word == texts.word && ProcessPresetCommand(texts, rest);
}

bool Galvesk::ProcessRecallCommand(std::string& word, std::string& rest) {
    static const PresetCommandTexts texts{
        "recall",
        "TQ7750I Received recall console command",
        "TQ7751E Command syntax: \"recall presets\" \"ALL\"|<ip-address> <path>",
        "TQ7752I Connecting to remote system",
        "7753E Device not found",
        &Galvesk::_recallPresetPath,
        kRecallPresetAction,
    };
    return word == texts.word && ProcessPresetCommand(texts, rest);
}

// Returns true even for a syntax error or an unknown device, since it reports those itself.
bool Galvesk::ProcessPresetCommand(const PresetCommandTexts& texts, std::string& rest) {
    TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kInfo, texts.received);
    const ConsoleText::PresetArguments words = ConsoleText::SplitPresetArguments(rest);
    if (words.kind != "presets" || words.path.empty()) {
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError, texts.syntax);
        return true;
    }
    if (_driver == nullptr) return true;
    // Stored before any connection is requested, because ConnectTo passes on the action but not
    // the path. There is one path per command, so a second store replaces the path of the first,
    // even if that one's connections are still pending.
    RunInLibrary([&] { this->*texts.path = words.path; });
    // The match is exact: "all" in small letters is taken as an address and ends in the notFound
    // text.
    if (words.target == "ALL") {
        ConnectToAllDevices(texts.action, texts.connecting);
    } else if (!ConnectToDevice(words.target, texts.action, true, texts.connecting)) {
        LogWithDetail(_log, TarvinoxLog::kError, texts.notFound, words.target.c_str());
    }
    return true;
}

bool Galvesk::GetDeviceInformation(std::string& word, std::string& rest) {
    if (word != "getdevicestate") return false;
    const std::string target = ConsoleText::FirstWord(rest);
    // Without a target the command counts as not handled, so the user sees TQ8414E.
    if (target.empty()) return false;
    LogWithDetail(_log, TarvinoxLog::kDetail, "TQD400I Received command: GetDeviceInfo ", target.c_str());
    if (_driver == nullptr) return true;
    if (target == "ALL") {
        bool none = false;
        // Asked separately because ConnectToAllDevices is silent on an empty list. If the list
        // holds this device alone, it is not empty, so neither a message nor a connection follows.
        RunInLibrary([&] { none = _driver->GetDeviceList().empty(); });
        if (none) {
            TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kInfo, "TQD401I No listed devices");
        } else {
            ConnectToAllDevices(kDeviceStateAction, nullptr);
        }
    } else if (!ConnectToDevice(target, kDeviceStateAction, true, nullptr)) {
        LogWithDetail(_log, TarvinoxLog::kInfo, "TQD404I Device not found", target.c_str());
    }
    return true;
}
