/*
 * Tests how a device derives its name, class, state and network interfaces from the model it
 * holds, and which model InitializeDevice serves when the descriptor file is absent, usable, too
 * large or reached through links. A fixture joins a driver that really builds JSON models to a
 * device whose inner members are opened for checking. Model tests hand over a text through
 * UseModel, run a Fill method where one is needed, and read a getter or a stored path. Start-up
 * tests put files into the working directory instead and let InitializeDevice choose. A Fill
 * method works on the model last set, so it must be called again after a change of model.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BothResolutions.h"
#include "ConsoleLogCapture.h"
#include "IDeviceStateEvents.h"
#include "JSONStorage.h"
#include "LinkedFolders.h"
#include "ModelText.h"
#include "SettingsVars.h"
#include "TarvinoxStatus.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "TestGalvesk.h"

namespace {

using galvesktest::RecordingDriver;
using galvesktest::SettingsTest;
using galvesktest::TestGalvesk;
using sturmetest::ConsoleLogCapture;
using testing::HasSubstr;
using testing::Not;

/// A model with `interfaces` network interfaces, each with `ipv4Servers` IPv4 and
/// `ipv6Servers` IPv6 DNS servers.
std::string InterfaceModel(int interfaces, int ipv4Servers, int ipv6Servers) {
    return R"({".type":"obj","commonconfig":{".type":"obj","nwinterfaces":{".type":"obj",".size":")" +
           std::to_string(interfaces) + R"(",".prototype":{".type":"obj",
          "ipv4":{".type":"obj","dnsserver":{".type":"obj",".size":")" + std::to_string(ipv4Servers) + R"(",
                  ".prototype":{".type":"param",".value":"0.0.0.0"}}},
          "ipv6":{".type":"obj","dnsserver":{".type":"obj",".size":")" + std::to_string(ipv6Servers) + R"(",
                  ".prototype":{".type":"param",".value":"::"}}}}}}})";
}

/// The recording driver that also builds the models it is asked for.
class ModelDriver : public RecordingDriver {
public:
    // Records the text as it came, builds a storage from it and returns a plain pointer, while the
    // driver stays the owner. Earlier storages are kept, so a pointer from a previous call remains
    // valid after a second model is set; growth of the vector moves the owning pointers, not the
    // storages.
    Tarvinox::IStorage* CreateJSONStorage(const std::string& definition) override {
        definitions.push_back(definition);
        storages.push_back(std::make_unique<Tarvinox::JSONStorage>(nullptr, definition));
        return storages.back().get();
    }
    // One entry per call, in call order: the size tells how often a model was asked for, the text
    // which source was chosen.
    std::vector<std::string> definitions;
    std::vector<std::unique_ptr<Tarvinox::JSONStorage>> storages;
};

// Using declarations make these inherited members public, so a test can set the state behind a
// getter or query the storage directly. Nothing is overridden here.
class IdentityGalvesk : public TestGalvesk {
public:
    using TestGalvesk::TestGalvesk;
    using Galvesk::_deviceClass;
    using Galvesk::_deviceStateEvents;
    using Galvesk::_deviceStatus;
    using Galvesk::_firmwareVersion;
    using Galvesk::_presetInfo;
    using Galvesk::_storage;
};

// UseModel goes through the driver too and adds to its definitions, so a test that expects exactly
// one definition from InitializeDevice must not call it first.
class IdentityTest : public SettingsTest {
protected:
    /// The model text given to the device as its storage.
    void UseModel(const std::string& text) { _device.SetStorage(_driver.CreateJSONStorage(text)); }
    // The status of the lookup is dropped, so a path that is not there does not show up as such
    // here. Tests for absence call GetValueForPath themselves and check that it returns false.
    std::string Value(const char* path) {
        std::string value;
        _device._storage->GetValueForPath(path, "n", value, nullptr);
        return value;
    }

    // Declared before the device, which is given its address: members are destroyed in reverse
    // order, so the device goes before the driver and the storages it owns.
    ModelDriver _driver;
    IdentityGalvesk _device{&_driver};
};

TEST(BuiltInModel, HoldsTheTwelveDeviceParameters) {
    Json::Value root;
    std::istringstream text(Galvesk::kBuiltInModel);
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), text, &root, nullptr));
    EXPECT_EQ(root[".type"], "obj");
    EXPECT_EQ(root["description"], "device");
    EXPECT_EQ(root["configuration"][".type"], "obj");
    const Json::Value& device = root["configuration"]["device"];
    EXPECT_EQ(device[".type"], "obj");
    const std::vector<std::pair<std::string, std::string>> parameters = {
        {"classname", "ro"},  {"descriptorlocation", "ro,nvo"}, {"devicestate", "ro,nvo"},
        {"firmwareversion", "ro"}, {"fwversion", "ro,nvo"}, {"guid", "ro"},
        {"location", "nvo"},  {"name", "nvo"},  {"presetinfo", "ro,nvo"},
        {"protocolversion", "ro"}, {"softwareversion", "ro"}, {"version", "ro"},
    };
    // The extra member is the object's own .type, so twelve parameters make 13. A parameter added
    // to the model but not to this list fails here, as the loop below looks up listed names alone.
    EXPECT_EQ(device.size(), parameters.size() + 1);
    for (const auto& [name, flags] : parameters) {
        SCOPED_TRACE(name);
        EXPECT_EQ(device[name][".type"], "param");
        EXPECT_EQ(device[name]["flags"], flags);
        EXPECT_EQ(device[name]["type"], "string");
    }
    // The order in which the text lists them.
    const std::string model = Galvesk::kBuiltInModel;
    // Each search starts where the previous name was found, so a name standing earlier than its
    // place in the list is not found again and the test stops. The quotes are part of the search:
    // "version" cannot match inside "fwversion" or "firmwareversion".
    size_t at = 0;
    for (const auto& parameter : parameters) {
        const size_t next = model.find("\"" + parameter.first + "\"", at);
        ASSERT_NE(next, std::string::npos) << parameter.first;
        at = next;
    }
}

TEST_F(IdentityTest, DefaultsWithTheBuiltInModel) {
    ASSERT_EQ(_device.Start({}), kTarvinoxSuccess);
    UseModel(Galvesk::kBuiltInModel);
    _device.FillConstantsFromDescriptor();
    EXPECT_EQ(_device.InstanceName(), "Galvesk") << "the device path is no path of the built-in model";
    EXPECT_EQ(_device.ClassName(), "");
    EXPECT_EQ(_device.GUID(), "{01234567-89ab-cdef-0123-456789abcdef}");
    EXPECT_EQ(_device.ReplyPort(), "4197");
    EXPECT_EQ(_device.DeviceState(), "Running");
    EXPECT_EQ(_device.FirmwareVersion(), "");
    EXPECT_EQ(_device.ProtocolVersion(), "");
    EXPECT_EQ(_device.Node(), "");
}

TEST_F(IdentityTest, InstanceNameFallsBackToTheSettingThenTheHostName) {
    // One byte less than the buffer is offered, because gethostname need not terminate a name it
    // cuts short; the last byte stays zero from the initialisation.
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    struct Case {
        const char* model;
        const char* deviceName;  ///< null: unset
        std::string expected;
    };
    // One case per source, in order of precedence. With both a model name and the setting "X", the
    // model wins; with no name in the model, "X" is used; with neither, the host name.
    const std::vector<Case> cases = {
        // The model keeps its definition in lower case.
        {R"({".type":"obj","commonconfig":{".type":"obj","name":{".type":"param",".value":"Studio A"}}})", "X",
         "studio a"},
        {R"({".type":"obj","commonconfig":{".type":"obj"}})", "X", "X"},
        {Galvesk::kBuiltInModel, nullptr, host},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Clears what the previous round configured. Without it the "X" of the second case could
        // still be set in the third, which needs the device name unset to reach the host name.
        _device.Config().Reset();
        _device.StartStore();
        _device.SetSettingsVar("descriptor-device-path", "/commonConfig");
        std::string path = "/commonConfig";
        _device.ConfigureSetting(kDescriptorDevicePathSetting, path);
        if (c.deviceName != nullptr) _device.SetSettingsVar("device-name", c.deviceName);
        UseModel(c.model);
        EXPECT_EQ(_device.InstanceName(), c.expected);
    }
}

TEST_F(IdentityTest, DeviceStateForms) {
    ASSERT_EQ(_device.Start({}), kTarvinoxSuccess);
    struct Case {
        const char* status;
        const char* firmware;
        const char* preset;
        const char* expected;
    };
    // The form is address:port:status,firmware,preset. Both commas stay when a field is empty, so
    // "Running" alone gives "Running,," and a reader can split by position.
    for (const Case& c : std::vector<Case>{
             {"Running", "", "", "127.0.0.1:4197:Running,,"},
             {"Running", "1.0", "", "127.0.0.1:4197:Running,1.0,"},
             {"Storing-Preset", "1.0", "Presets/a", "127.0.0.1:4197:Storing-Preset,1.0,Presets/a"},
         }) {
        SCOPED_TRACE(c.expected);
        _device._deviceStatus = c.status;
        _device._firmwareVersion = c.firmware;
        _device._presetInfo = c.preset;
        ConsoleLogCapture log(TarvinoxLog::kDetail);
        EXPECT_EQ(_device.GetDeviceState(), c.expected);
        EXPECT_EQ(_device.GetPresetInfo(), c.preset);
        EXPECT_THAT(log.Text(), HasSubstr(std::string("TQ7782I Sending device state (") + c.expected + ")"));
    }
    // The same call at a lower log level must leave the line out. Just its code is looked for, so
    // other output does not fail the test.
    ConsoleLogCapture quiet(TarvinoxLog::kSummary);
    _device.GetDeviceState();
    EXPECT_THAT(quiet.Text(), Not(HasSubstr("TQ7782I")));
}

// Start is not called here: these values hold from construction on. The handler is stored as the
// pointer given, which the comparison of addresses shows.
TEST_F(IdentityTest, StartsRunningWithoutPresetOrObserver) {
    EXPECT_EQ(_device._deviceStatus, "Running");
    EXPECT_EQ(_device._presetInfo, "");
    EXPECT_EQ(_device.GetPresetInfo(), "");
    EXPECT_EQ(_device._deviceStateEvents, nullptr);
    struct : Tarvinox::IDeviceStateEvents {
        void OnDeviceStateChanged(const char*) override {}
    } observer;
    _device.SetDeviceStateEventHandler(&observer);
    EXPECT_EQ(_device._deviceStateEvents, &observer);
}

// Pins down the operations that do next to nothing. Key gives an empty string even for null
// arguments, and Execute accepts a null path and an empty command.
TEST_F(IdentityTest, SmallInterfaceOperations) {
    for (auto [name, version] : std::vector<std::pair<const char*, const char*>>{
             {"Mixer", "1.0"}, {"", ""}, {nullptr, nullptr}}) {
        EXPECT_EQ(_device.Key(name, version), "");
    }
    std::string reply;
    EXPECT_TRUE(_device.Execute("/a", "do", std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}, {"c", "3"}},
                                reply));
    EXPECT_EQ(reply, "There were 3 named params.");
    // The reply string still holds the text of the first call, so this also shows that Execute
    // replaces it instead of appending.
    EXPECT_TRUE(_device.Execute(nullptr, "", std::map<std::string, std::string>{}, reply));
    EXPECT_EQ(reply, "There were 0 named params.");

    std::string ip = "10.0.0.9", mask = "255.0.0.0", gateway = "10.0.0.1";
    uint8_t mac[6] = {1, 2, 3, 4, 5, 6};
    bool dhcp = true;
    // The request reports success yet leaves its arguments as they were; the values differ from
    // empty or zero so that a write to them would show.
    EXPECT_TRUE(_device.SetIPRequest(ip, mask, gateway, mac, dhcp));
    EXPECT_EQ(ip, "10.0.0.9");
    EXPECT_EQ(mask, "255.0.0.0");
    EXPECT_EQ(gateway, "10.0.0.1");
    EXPECT_EQ(mac[5], 6);
    EXPECT_TRUE(dhcp);
}

TEST_F(IdentityTest, ClassNameComesFromTheModel) {
    ASSERT_EQ(_device.Start({}), kTarvinoxSuccess);
    // A class set through the settings must not show in ClassName, which follows
    // configuration/device/classname of the model.
    std::string cls = "Other";
    _device.ConfigureSetting(kDeviceClassSetting, cls);
    UseModel(R"({".type":"obj","configuration":{".type":"obj","device":{".type":"obj",
        "classname":{".type":"param",".value":"Camera"}}}})");
    _device.FillConstantsFromDescriptor();
    EXPECT_EQ(_device.ClassName(), "camera") << "the model keeps its definition in lower case";
    // A second fill from a model without a class value must empty the name; a fill that skipped
    // missing values would leave "camera" standing.
    UseModel(Galvesk::kBuiltInModel);
    _device.FillConstantsFromDescriptor();
    EXPECT_EQ(_device.ClassName(), "");
}

TEST_F(IdentityTest, InterfaceListElementsAreCreated) {
    ASSERT_EQ(_device.Start({}), kTarvinoxSuccess);
    UseModel(InterfaceModel(2, 2, 0));
    _device.FillNetInterfaceDetails();
    std::string value;
    for (const char* path : {"/commonConfig/nwInterfaces/0/ipv4/dnsserver/0",
                             "/commonConfig/nwInterfaces/0/ipv4/dnsserver/1",
                             "/commonConfig/nwInterfaces/1/ipv4/dnsserver/1"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Value(path), "0.0.0.0");
    }
    // Indexes run from 0 to size - 1, so with size 2 the element 2 is absent, and a size of 0
    // makes not even element 0.
    for (const char* path : {"/commonConfig/nwInterfaces/2", "/commonConfig/nwInterfaces/0/ipv4/dnsserver/2",
                             "/commonConfig/nwInterfaces/0/ipv6/dnsserver/0"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(_device._storage->GetValueForPath(path, "n", value, nullptr));
    }
}

TEST_F(IdentityTest, InterfaceListsAreCappedAt64Elements) {
    ASSERT_EQ(_device.Start({}), kTarvinoxSuccess);
    // Sizes on both sides of the limit: 65 is cut to 64, leaving 0 to 63 as valid indexes, while
    // 64 is allowed in full. The last check therefore expects no warning for the IPv6 lists.
    UseModel(InterfaceModel(65, 65, 64));
    ConsoleLogCapture log(TarvinoxLog::kWarning);
    _device.FillNetInterfaceDetails();
    EXPECT_EQ(Value("/commonConfig/nwInterfaces/63/ipv4/dnsserver/63"), "0.0.0.0");
    EXPECT_EQ(Value("/commonConfig/nwInterfaces/63/ipv6/dnsserver/63"), "::");
    std::string value;
    for (const char* path : {"/commonConfig/nwInterfaces/64", "/commonConfig/nwInterfaces/0/ipv4/dnsserver/64"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(_device._storage->GetValueForPath(path, "n", value, nullptr));
    }
    EXPECT_THAT(log.Text(), HasSubstr("TQD006W Descriptor list size capped at 64 (/commonConfig/nwInterfaces)"));
    EXPECT_THAT(log.Text(),
                HasSubstr("TQD006W Descriptor list size capped at 64 (/commonConfig/nwInterfaces/0/ipv4/dnsserver)"));
    EXPECT_THAT(log.Text(), Not(HasSubstr("ipv6/dnsserver)")));
}

TEST_F(IdentityTest, NoInterfaceListCreatesNothing) {
    ASSERT_EQ(_device.Start({}), kTarvinoxSuccess);
    UseModel(Galvesk::kBuiltInModel);
    // The whole storage is written out before and after, so a change anywhere in the model would
    // be noticed, not just one under an interface path.
    std::ostringstream before, after;
    _device._storage->Stream(before);
    _device.FillNetInterfaceDetails();
    _device._storage->Stream(after);
    EXPECT_EQ(before.str(), after.str());
}

TEST_F(IdentityTest, ADescriptorTooLargeToHoldLeavesTheBuiltInModelServed) {
    // Some thousand bytes of text for a megabyte of model.
    std::string zeros = R"({"commonconfig":{"name":"big"},"a":[0)";
    // Gives kMaxBytes / 16 elements of about two characters each, so the text is roughly an eighth
    // of kMaxBytes. A check of the file's length against that limit would let it pass; the refusal
    // has to come from the size of the model once held.
    for (std::size_t i = 1; i < Tarvinox::ModelText::kMaxBytes / 16; ++i) zeros += ",0";
    zqtest::writeFileCreatingFolders("Device/CommonConfig/Descriptor.json", zeros + "]}");
    ASSERT_EQ(_device.Start({}), kTarvinoxSuccess);
    ConsoleLogCapture log(TarvinoxLog::kWarning);
    EXPECT_EQ(_device.InitializeDevice(), kTarvinoxSuccess);
    // One definition, the built-in one, means the refused descriptor was never handed to the
    // driver.
    ASSERT_EQ(_driver.definitions.size(), 1u);
    EXPECT_TRUE(_driver.definitions[0] == Galvesk::kBuiltInModel);
    EXPECT_THAT(log.Text(), HasSubstr("TQD007W Descriptor file too large, built-in model served "
                                      "(Device/CommonConfig/Descriptor.json)"));
}

TEST_F(IdentityTest, WithoutDescriptorFileTheBuiltInModelIsServedSilently) {
    ASSERT_EQ(_device.Start({}), kTarvinoxSuccess);
    // Begun after Start, so lines written by Start do not count. A missing descriptor is a normal
    // state and must give no warning, unlike one that is too large.
    ConsoleLogCapture log(TarvinoxLog::kWarning);
    EXPECT_EQ(_device.InitializeDevice(), kTarvinoxSuccess);
    ASSERT_EQ(_driver.definitions.size(), 1u);
    EXPECT_EQ(_driver.definitions[0], Galvesk::kBuiltInModel);
    EXPECT_EQ(log.Text(), "");
}

TEST_F(IdentityTest, TheDescriptorFileIsServedWithTheSettingsWrittenIntoIt) {
    std::filesystem::create_directories("Device/CommonConfig");
    const std::string descriptor = R"({".type":"obj","commonconfig":{".type":"obj",
        "name":{".type":"param",".value":""},"guid":{".type":"param",".value":""},
        "classname":{".type":"param",".value":""}},
        "configuration":{".type":"obj","device":{".type":"obj","classname":{".type":"param",".value":"Cam"}}}})";
    zqtest::writeFileCreatingFolders("Device/CommonConfig/Descriptor.json", descriptor);
    // Set before Start so that the setting is there when the device starts. It differs from the
    // "Cam" in the descriptor, which lets the checks below tell the two sources apart.
    setenv("Galvesk_DeviceClass", "Other", 1);
    ASSERT_EQ(_device.Start({}), kTarvinoxSuccess);
    EXPECT_EQ(_device.InitializeDevice(), kTarvinoxSuccess);
    ASSERT_EQ(_driver.definitions.size(), 1u);
    // The driver gets the file's text unchanged, so the settings must have been written into the
    // storage after it was built. That also explains the case of the values: "Other" was written
    // later and keeps its capital, while "Cam" came with the definition and reads "cam".
    EXPECT_EQ(_driver.definitions[0], descriptor);
    EXPECT_EQ(Value("/commonConfig/name"), "Galvesk");
    EXPECT_EQ(Value("/commonConfig/guid"), "{01234567-89ab-cdef-0123-456789abcdef}");
    EXPECT_EQ(Value("/commonConfig/classname"), "Other");
    EXPECT_EQ(_device.ClassName(), "cam");
}

TEST_F(IdentityTest, ConsoleEndsOnlyWithExitOrQuit) {
    struct Case {
        const char* line;
        bool goesOn;
        bool refused;
    };
    // Blank lines are accepted without an error, and spaces around a command are ignored. The
    // match is otherwise exact: "Exit" fails on its capital, and "exits now" shows that beginning
    // with a command is not enough. A refused line is logged, but the console goes on.
    for (const Case& c : std::vector<Case>{{"", true, false},
                                           {"   ", true, false},
                                           {"exit", false, false},
                                           {" quit ", false, false},
                                           {"Exit", true, true},
                                           {"exits now", true, true}}) {
        SCOPED_TRACE(c.line);
        std::string line = c.line;
        ConsoleLogCapture log(TarvinoxLog::kError);
        EXPECT_EQ(_device.ProcessCommand(line), c.goesOn);
        if (c.refused)
            EXPECT_THAT(log.Text(), HasSubstr("TQ8414E Command not recognized or invalid argument"));
        else
            EXPECT_EQ(log.Text(), "");
    }
}

TEST_F(IdentityTest, AClosedConnectionOnlyLogs) {
    // A result left as constructed is taken as a closed connection.
    Tarvinox::IOstrelSignals::ConnectionResult closed;
    ConsoleLogCapture log(TarvinoxLog::kTrace);
    _device.OnConnection(closed);  // the driver stops the test on any call
    EXPECT_THAT(log.Text(), HasSubstr("TQ7310I Remote connection closed"));
    // The message belongs to the trace level, so at kDetail the same call must print nothing at
    // all.
    ConsoleLogCapture quiet(TarvinoxLog::kDetail);
    _device.OnConnection(closed);
    EXPECT_EQ(quiet.Text(), "");
}

/// Start-up with every path resolved by openat2 (false) and by the walk that stands in
/// where the kernel has none (true).
class StartUpFilesTest : public IdentityTest, public testing::WithParamInterface<bool> {
protected:
    // Built after the base fixture and before the test body, so the chosen way of resolving paths
    // holds for everything the body calls. It is undone before the driver and device are
    // destroyed.
    sturmetest::WalkOnlyWhile _walk{GetParam()};
};

TEST_P(StartUpFilesTest, TheFoldersOfTheWorkingDirectoryAreTakenBeneathItLinksThatStayIncluded) {
    // What start-up takes from the device's folders: the descriptor, the event files and
    // what stores cut short left (swept beneath the working directory). The same files lie
    // in a folder elsewhere and in one kept inside; the device's folder, or each of the
    // folders under it, is a link to one or the other. Only what lies inside is read or
    // swept.
    zqtest::TempDir elsewhere;
    // The planted text marks where a file came from: "outside" or "inside" then turns up in the
    // model's name, in the event category and in the leftover store file. In the file name, \x01
    // ends at the "s" because that is no hexadecimal digit; a letter from a to f there would
    // become part of the escape.
    const auto plant = [](const std::string& device, const std::string& text) {
        zqtest::writeFileCreatingFolders(device + "/CommonConfig/Descriptor.json",
                                         R"({"commonconfig":{"name":")" + text + R"("}})");
        zqtest::writeFileCreatingFolders(device + "/Event/Categories", "1," + text + "\n");
        zqtest::writeFileCreatingFolders(device + "/Presets/.\x01store", text);
    };
    plant(elsewhere / "Device", "outside");
    plant("Kept/Device", "inside");
    // Taken before the device runs and compared after each round, so a file removed from or added
    // to the outer folder shows up.
    const std::vector<std::string> outside = zqtest::treeListing(elsewhere.path());
    ASSERT_EQ(_device.Start({}), kTarvinoxSuccess);
    for (const galvesktest::LinkedFolders& c :
         galvesktest::LinkedFolderCases("Device", {"CommonConfig", "Event", "Presets"}, elsewhere / "Device")) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(galvesktest::MakeLinks("Device", c));
        // Put back each round, since the sweep of the round before has removed it.
        zqtest::writeFile("Kept/Device/Presets/.\x01store", "inside");
        // The event store and the driver's definitions outlive a round, so both are emptied;
        // otherwise a category read through an inner link could be counted in a later case that
        // must read none.
        _device._eventStore = TarvinoxEventStore();
        _driver.definitions.clear();
        EXPECT_EQ(_device.InitializeDevice(), kTarvinoxSuccess);
        ASSERT_EQ(_driver.definitions.size(), 1u);
        EXPECT_EQ(_driver.definitions[0].find("outside"), std::string::npos);
        // A link leading out does not make start-up fail: InitializeDevice still succeeds and one
        // model is still built, but it carries neither marker. With an inner link the descriptor
        // is read, so "inside" must appear.
        EXPECT_EQ(_driver.definitions[0].find("inside") != std::string::npos, c.inside);
        // Stops the test on a wrong count, which keeps the access to the first category below
        // within bounds.
        ASSERT_EQ(_device._eventStore.Categories().size(), c.inside ? 1u : 0u);
        if (c.inside) { EXPECT_EQ(_device._eventStore.Categories()[0].name, "inside"); }
        // What a store left beneath the working directory is swept, wherever the presets'
        // folder leads now: a link at a preset's name may have led a store there.
        EXPECT_FALSE(zqtest::exists("Kept/Device/Presets/.\x01store"));
        EXPECT_EQ(zqtest::treeListing(elsewhere.path()), outside);
    }
}

INSTANTIATE_TEST_SUITE_P(OpenAt2AndWalk, StartUpFilesTest, testing::Bool(), sturmetest::ResolutionName);

}  // namespace
