// The sample object without the network: nothing here reaches InitDriver, so no socket
// is opened.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "MessageSignalData.h"
#include "Probe.h"
#include "TarvinoxSample.h"
#include "TempDir.h"

namespace {

using Tarvinox::TarvinoxSample;

// The adjacent literals join into one JSON text. The name, guid and devicestate are present but
// empty, because a write to a value the model lacks is refused. The key is marked both read-only
// and write-only, which lets one parameter show the refusal as well as the masking.
const char* const kModel =
    R"({"configuration":{"device":{"classname":"SampleClass","name":"","node":"500","devicestate":"",)"
    R"("guid":"","version":"1.0","protocolversion":"3"}},)"
    R"("mix":{".type":"obj","gain":{".type":"param",".value":"0"},)"
    R"("key":{".type":"param",".access":"ro wo",".value":"k1"}}})";

// Each test gets its own folder and sample, so no model or setting carries over. The sample's
// constructor obtains the driver and its destructor destroys it, with no IO thread to join.
class TarvinoxSampleTest : public testing::Test {
protected:
    /// Loads `model` from a file; returns what the sample wrote meanwhile.
    std::string Load(const std::string& model = kModel) {
        const std::string file = dir.write("m.json", model);
        // GoogleTest allows one stdout capture at a time, so a test that captures output itself
        // has to start after Load has returned.
        testing::internal::CaptureStdout();
        EXPECT_TRUE(sample.LoadModel(file.c_str()));
        return testing::internal::GetCapturedStdout();
    }

    zqtest::TempDir dir;
    TarvinoxSample sample;
};

TEST_F(TarvinoxSampleTest, TheDeviceFactsAreTheModelValuesUnderTheDeviceFolder) {
    Load();
    // The file says "SampleClass": text loaded from the model file is expected in lower case,
    // while "Dev1", written later through the sample, keeps its capitals.
    EXPECT_EQ(sample.ClassName(), "sampleclass");
    EXPECT_EQ(sample.Node(), "500");
    EXPECT_EQ(sample.FirmwareVersion(), "1.0");
    EXPECT_EQ(sample.ProtocolVersion(), "3");
    EXPECT_EQ(sample.ReplyPort(), "4197");
    EXPECT_EQ(sample.GetPresetInfo(), "");

    EXPECT_TRUE(sample.SetDeviceParamValue("name", "Dev1"));
    EXPECT_TRUE(sample.SetDeviceParamValue("devicestate", "Running"));
    EXPECT_TRUE(sample.SetDeviceParamValue("guid", "0123456789ABCDEF0123456789abcdef"));
    EXPECT_EQ(sample.InstanceName(), "Dev1");
    EXPECT_EQ(sample.GetDeviceState(), "Running");
    EXPECT_EQ(sample.DeviceState(), "Running");
    EXPECT_EQ(sample.GUID(), "0123456789ABCDEF0123456789abcdef");
    std::string value;
    // The path differs in case from the model's and the format is null; neither may matter to a
    // read.
    EXPECT_TRUE(sample.GetValueForPath("/Configuration/Device/Name", nullptr, value, nullptr));
    EXPECT_EQ(value, "Dev1");
}

TEST_F(TarvinoxSampleTest, MissingValuesReadAsEmptyAndLeaveTheValueAlone) {
    Load(R"({"configuration":{"other":{}}})");
    EXPECT_EQ(sample.ClassName(), "");
    EXPECT_EQ(sample.GetDeviceParamValue("name"), "");
    // A preset text shows that a refused read leaves the caller's value alone, which an empty one
    // could not.
    std::string value = "kept";
    EXPECT_FALSE(sample.GetValueForPath("/configuration/device/name", "Default", value, nullptr));
    EXPECT_FALSE(sample.GetValueForPath(nullptr, "Default", value, nullptr));
    EXPECT_EQ(value, "kept");
}

TEST_F(TarvinoxSampleTest, ARefusedWriteIsToldWithTheSecretMasked) {
    Load();
    // The rows run in order on one sample, so a later row sees what earlier ones wrote. The two
    // rows for the key differ in checkReadOnly: off, the write passes; on, it is refused and the
    // value is told as "***". The null path is told as an empty one, hence the two blanks after
    // "path".
    const struct {
        const char* path;
        const char* value;
        bool checkReadOnly;
        bool accepted;
        const char* told;
    } cases[] = {
        {"/mix/gain", "5", true, true, ""},
        {"/mix/gain", nullptr, true, true, ""},
        {"/mix/key", "k2", false, true, ""},
        {"/mix/key", "secret", true, false, "Unable to set path /mix/key to value ***\n"},
        {"/configuration/device/none", "x", false, false, "Unable to set path /configuration/device/none to value x\n"},
        {"/no/such", nullptr, false, false, "Unable to set path /no/such to value \n"},
        {nullptr, "x", false, false, "Unable to set path  to value x\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path != nullptr ? c.path : "(null)");
        testing::internal::CaptureStdout();
        EXPECT_EQ(sample.SetValueForPath(c.path, "Default", c.value, c.checkReadOnly), c.accepted);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.told);
    }
    // The second row wrote null over the "5" of the first, and null counts as the empty text.
    std::string value;
    EXPECT_TRUE(sample.GetValueForPath("/mix/gain", "Default", value, nullptr));
    EXPECT_EQ(value, "");
}

TEST_F(TarvinoxSampleTest, WithoutAModelNothingIsReadOrWritten) {
    // One capture spans both calls, so the expected text also fixes the order of the two messages.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(sample.LoadModel((dir / "nofile.json").c_str()));
    EXPECT_FALSE(sample.SetDeviceParamValue("name", "x"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "can't read " + (dir / "nofile.json") + "\nUnable to set path /configuration/device/name to value x\n");
    EXPECT_EQ(sample.ClassName(), "");
}

TEST_F(TarvinoxSampleTest, RunStopsBeforeTheNetworkOnBadArguments) {
    const std::string model = dir.write("m.json", kModel);
    // The rows follow the order of checks in Run: the file, then the port text, then the listener.
    // In the last row file and port are good and only the address is refused; Run adds no line of
    // its own to standard output there.
    const struct {
        const char* ip;
        const char* port;
        const char* file;
        const char* told;
    } cases[] = {
        {"127.0.0.1", "4464", "/nonexistent/m.json", "can't read /nonexistent/m.json\n"},
        {"127.0.0.1", "", model.c_str(), "Invalid port \n"},
        {"127.0.0.1", "44x4", model.c_str(), "Invalid port 44x4\n"},
        {"127.0.0.1", "-1", model.c_str(), "Invalid port -1\n"},
        {"not-an-ip", "4464", model.c_str(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ip) + " " + c.port + " " + c.file);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(sample.Run("dev1", "guid", "00:1a:2b:3c:4d:5e", "255.0.0.0", "127.0.0.1", c.ip, c.port, c.file));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.told);
    }
    // The later rows did load the model, whose name is empty. It would read "dev1" if Run wrote
    // the facts before adding the listener.
    EXPECT_EQ(sample.InstanceName(), "") << "nothing is written before the listener";
}

TEST_F(TarvinoxSampleTest, CommandsCompleteAndFirmwareUpdateIsRefused) {
    std::string reply;
    EXPECT_TRUE(sample.Execute("/x", "reboot", std::vector<std::string>{"a"}, reply));
    EXPECT_EQ(reply, TarvinoxSample::kCommandCompleted);
    // Cleared so that the next check cannot pass on the reply left by the first command.
    reply.clear();
    EXPECT_TRUE(sample.Execute(nullptr, "mute", std::map<std::string, std::string>{{"level", "3"}}, reply));
    EXPECT_EQ(reply, "command completed");
    EXPECT_EQ(sample.RunDeviceCommand("", "", ""), "command completed");

    std::string error;
    EXPECT_FALSE(sample.EnterFirmwareUpdateMode(error, "9"));
    EXPECT_EQ(error, "Firmware update not supported");
    // The address and the flag start with values of their own, so a change made by SetIPRequest
    // would show below.
    std::string ip = "1.2.3.4", mask, gateway;
    uint8_t mac[6] = {};
    bool dhcp = true;
    EXPECT_TRUE(sample.SetIPRequest(ip, mask, gateway, mac, dhcp));
    EXPECT_EQ(ip, "1.2.3.4");
    EXPECT_TRUE(dhcp);
    EXPECT_EQ(sample.Key("interface", "1"), "");
}

TEST_F(TarvinoxSampleTest, AProbeIsReadForItsProxyAndMetric) {
    Tarvinox::Probe probe;
    // An assertion rather than an expectation: without the parameters in place the checks after it
    // would mean nothing.
    ASSERT_TRUE(probe.SetParameter("proxy", "true"));
    ASSERT_TRUE(probe.SetParameter("metric", "2"));
    Tarvinox::MessageSignalData full(nullptr, true, "probe {}", &probe, nullptr);
    sample.OnProbe(full);
    EXPECT_EQ(sample.LastProbeProxy(), "true");
    EXPECT_EQ(sample.LastProbeMetric(), "2");

    // A probe without parameters follows a full one, so the empty results prove that OnProbe
    // overwrites the old values.
    Tarvinox::Probe bare;
    Tarvinox::MessageSignalData empty(nullptr, true, "probe {}", &bare, nullptr);
    sample.OnProbe(empty);
    EXPECT_EQ(sample.LastProbeProxy(), "");
    EXPECT_EQ(sample.LastProbeMetric(), "");

    // Here the command itself is null, and OnProbe has to return before it looks for parameters.
    Tarvinox::MessageSignalData none(nullptr, true, "probe {}", nullptr, nullptr);
    sample.OnProbe(none);
    EXPECT_EQ(sample.LastProbeProxy(), "");
}

TEST_F(TarvinoxSampleTest, OnlyIpPortAndSubnetAreSettings) {
    for (const char* name : {"ip", "port", "subnet"}) {
        SCOPED_TRACE(name);
        std::string value = "x";
        EXPECT_TRUE(sample.GetDeviceSetting(name, value));
        // Besides the initial state this checks that the settings are separate: if "port" shared
        // its member with "ip", it would read "ip-value" here.
        EXPECT_EQ(value, "");
        EXPECT_TRUE(sample.SetDeviceSetting(name, std::string(name) + "-value"));
        EXPECT_TRUE(sample.GetDeviceSetting(name, value));
        EXPECT_EQ(value, std::string(name) + "-value");
    }
    // "gateway" is an argument of Run but not a setting, "IP" differs from a setting only in case,
    // and the empty name matches none.
    for (const char* name : {"gateway", "IP", ""}) {
        SCOPED_TRACE(name);
        std::string value = "kept";
        EXPECT_FALSE(sample.SetDeviceSetting(name, "x"));
        EXPECT_FALSE(sample.GetDeviceSetting(name, value));
        EXPECT_EQ(value, "kept");
    }
}

}  // namespace
