// A sink plug-in for the daemon's tests, built from the sink base like the real ones.
//
// Properties: "value" (stored as given), "broken" (its handler always fails), "throws" (its
// handler throws what no standard exception type catches, as a faulty plug-in might).
// Virtual property: "live" (the text "live:" followed by the stored "value"). A change
// holding "applyFails": true makes processConfig fail without running a handler. Its schema
// (testSinkSchema.json) accepts an object of those four members only.

#include <string>

#include "BaseConfigSink.h"
#include "ConfigConstants.h"

namespace {

const std::string kSchemaPath = SCHEMA_DIR + "testSinkSchema.json";

int storeValue(Json::Value& stored, Json::Value& value, IConfigSink*, ...) {
    stored["value"] = value;
    return 0;
}

int failAlways(Json::Value&, Json::Value&, IConfigSink*, ...) {
    return SinkStatus::Failed;
}

int throwAlways(Json::Value&, Json::Value&, IConfigSink*, ...) {
    throw "the test sink throws on request";
}

int liveValue(Json::Value& stored, Json::Value& out, IConfigSink*, ...) {
    const Json::Value& view = stored;  // a query never adds members to the stored data
    const Json::Value& value = view.isObject() ? view["value"] : Json::Value::nullSingleton();
    out = "live:" + (value.isString() ? value.asString() : std::string());
    return SinkStatus::Success;
}

class TestConfigSink : public BaseConfigSink {
public:
    TestConfigSink(const char* name, const char* version) : BaseConfigSink(name, version) {
        m_schemaPath = kSchemaPath.c_str();
    }

    int preInitialize() override { return 0; }
    int initialize() override {
        mapPropsAndFuncs();
        return 0;
    }
    int exportConfig(Json::Value&) override { return SinkStatus::Omitted; }
    int processConfig(Json::Value& change, Json::Value& stored) override {
        if (change.isObject() && change.isMember("applyFails") && change["applyFails"].isBool() &&
            change["applyFails"].asBool())
            return SinkStatus::Failed;
        return BaseConfigSink::processConfig(change, stored);
    }
    int resetConfig() override { return SinkStatus::Omitted; }
    void mapPropsAndFuncs() override {
        m_properties["value"] = storeValue;
        m_properties["broken"] = failAlways;
        m_properties["throws"] = throwAlways;
        m_virtualProperties["live"] = liveValue;
    }
};

}  // namespace

CONFIG_SINK_EXPORT IConfigSink* create() {
    return new TestConfigSink("TestConfigSink", "7");
}
