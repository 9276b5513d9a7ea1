/*
 * Loads sink plug-ins into the registry returned by ConfigSinkInterfaceManager::instance() and
 * keeps one configuration document for them. The constructor with data and add() put that data
 * straight into the document, while change() sends it through the registry, which works on the
 * same document. Constructor and destructor both empty the registry, so two harnesses must not be
 * alive at once. Sinks from create() and direct() bypass the registry and the document.
 */
#include "SinkHarness.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include "ConfigConstants.h"
#include "ConfigDocument.h"
#include "ConfigSinkInterfaceManager.h"
#include "DaemonStatus.h"
#include "IConfigSink.h"
#include "ParseJson.h"
#include "SinkPluginLoader.h"

namespace zqtest {

namespace {

std::string pluginPath(const std::string& plugin) {
    return std::string(SinkPluginLoader::pluginFolder()) + "/" + plugin;
}

}  // namespace

SinkHarness::SinkHarness(std::string sink, std::string plugin)
    : _sink(std::move(sink)),
      _plugin(std::move(plugin)),
      _registry(ConfigSinkInterfaceManager::instance()) {
    _registry->removeAllHandlers();
    const std::string file = pluginPath(_plugin);
    SinkPluginLoader::registerHandler("shared", _sink.c_str(), file.c_str());
    EXPECT_EQ(_registry->isRegisteredSink(_sink), RegistryStatus::Done) << file;
    std::string errors;
    EXPECT_EQ(ConfigDocument::load(DEFAULT_CONFIG_PATH, _document, errors),
              ConfigDocument::LoadResult::Loaded)
        << errors;
}

SinkHarness::SinkHarness(std::string sink, std::string plugin, const Json::Value& data)
    : SinkHarness(std::move(sink), std::move(plugin)) {
    // Filling the slot neither checks nor applies the data; the sink meets it only when a later
    // call hands it over. The delegation moved `sink` and `plugin` away, so the name is read from
    // _sink.
    Json::Value* slot = ConfigDocument::sinkDataSlot(_document, _sink);
    EXPECT_NE(slot, nullptr);
    if (slot) *slot = data;
}

SinkHarness::~SinkHarness() {
    _registry->removeAllHandlers();
}

void SinkHarness::add(const std::string& sink, const std::string& plugin,
                      const Json::Value& data) {
    const std::string file = pluginPath(plugin);
    SinkPluginLoader::registerHandler("shared", sink.c_str(), file.c_str());
    EXPECT_EQ(_registry->isRegisteredSink(sink), RegistryStatus::Done) << file;
    Json::Value* slot = ConfigDocument::sinkDataSlot(_document, sink);
    EXPECT_NE(slot, nullptr);
    if (slot) *slot = data;
}

int SinkHarness::change(const Json::Value& data) {
    return change(_sink, data);
}

int SinkHarness::change(const std::string& data) {
    return change(parseJson(data));
}

int SinkHarness::change(const std::string& sink, const Json::Value& data) {
    Json::Value request(Json::objectValue);
    request[sink][ConfigDocument::KEY_DATA] = data;
    return _registry->processConfig(request, _document);
}

int SinkHarness::vGet(const std::string& member, Json::Value& out) {
    Json::Value* data = ConfigDocument::sinkDataSlot(_document, _sink);
    // A fatal ASSERT_NE compiles only in a function returning void, so a missing slot is recorded
    // here and answered with -1 instead of following the null pointer.
    EXPECT_NE(data, nullptr);
    return data ? _registry->vGetSink(*data, _sink, member, out) : -1;
}

int SinkHarness::reset() {
    return _registry->resetConfig("");
}

const Json::Value& SinkHarness::stored(const std::string& sink) const {
    const Json::Value* data = ConfigDocument::sinkData(_document, sink);
    // The result refers into _document, so a caller that needs the value after another change must
    // copy it first.
    return data ? *data : Json::Value::nullSingleton();
}

void SinkHarness::setStored(const std::string& data) {
    Json::Value* slot = ConfigDocument::sinkDataSlot(_document, _sink);
    ASSERT_NE(slot, nullptr);
    *slot = parseJson(data);
}

std::unique_ptr<IConfigSink> SinkHarness::direct() const {
    std::unique_ptr<IConfigSink> sink = create(_plugin);
    if (sink) sink->initialize();
    return sink;
}

std::unique_ptr<IConfigSink> SinkHarness::create(const std::string& plugin) {
    const std::string file = pluginPath(plugin);
    // The code of the returned sink lives in this library; unloading it would leave the sink's
    // methods, its destructor included, without their code.
    void* library = dlopen(file.c_str(), RTLD_NOW);  // stays loaded, as in the daemon
    EXPECT_NE(library, nullptr) << dlerror();
    if (!library) return nullptr;
    const auto factory =
        reinterpret_cast<CreateSinkFunction>(dlsym(library, CONFIG_SINK_FACTORY_SYMBOL));
    EXPECT_NE(factory, nullptr);
    return factory ? std::unique_ptr<IConfigSink>(factory()) : nullptr;
}

}  // namespace zqtest
