// Reads arbitrary text as a settings file and configures every device setting it stored
// (the log's own settings excepted: they would make the log speak).
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "Galvesk.h"
#include "RecordingDriver.h"
#include "SettingsVars.h"

namespace {

class FuzzedGalvesk : public Galvesk {
public:
    explicit FuzzedGalvesk(Tarvinox::ITarvinoxDriver* driver) {
        _driver = driver;
        Init();
        _config.AddSettingsSet("default");
    }
    int Mainline() override { return 1; }
    int Finalize() override { return 1; }

    void ConfigureDeviceSettings() {
        for (const SettingsVar* var = g_SettingsVars; var->name != nullptr; ++var) {
            if (var->id < kLogLevelSetting || var->id > kLogSuffixSetting) ConfigureStoredSetting(var->id);
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    galvesktest::RecordingDriver driver;
    FuzzedGalvesk galvesk(&driver);
    std::istringstream file(std::string(reinterpret_cast<const char*>(data), size));
    for (std::string line; std::getline(file, line);) galvesk.ParseConfigLine(line);
    galvesk.ConfigureDeviceSettings();
    return 0;
}
