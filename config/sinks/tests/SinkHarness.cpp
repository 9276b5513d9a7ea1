#include "SinkHarness.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <fstream>

#include "ConfigConstants.h"
#include "ConfigDocument.h"
#include "ConfigSinkInterfaceManager.h"
#include "DaemonStatus.h"
#include "FileReader.h"
#include "IConfigSink.h"
#include "SinkPluginLoader.h"

namespace zqtest {

namespace {

const char* const kCommandLog = "/run/fake-commands.log";
const char* const kFailures = "/run/fake-fail";

}  // namespace

SinkHarness::SinkHarness(std::string sink, const std::string& plugin)
    : _sink(std::move(sink)), _registry(ConfigSinkInterfaceManager::instance()) {
    _registry->removeAllHandlers();
    const std::string file = std::string(SinkPluginLoader::pluginFolder()) + "/" + plugin;
    SinkPluginLoader::registerHandler("shared", _sink.c_str(), file.c_str());
    EXPECT_EQ(_registry->isRegisteredSink(_sink), RegistryStatus::Done) << file;
    std::string errors;
    EXPECT_EQ(ConfigDocument::load(DEFAULT_CONFIG_PATH, _document, errors),
              ConfigDocument::LoadResult::Loaded)
        << errors;
}

SinkHarness::~SinkHarness() {
    _registry->removeAllHandlers();
}

int SinkHarness::change(const std::string& data) {
    Json::Value request(Json::objectValue);
    request[_sink][ConfigDocument::KEY_DATA] = parse(data);
    return _registry->processConfig(request, _document);
}

int SinkHarness::route(const std::string& request) {
    Json::Value parsed = parse(request);
    return _registry->processConfig(parsed, _document);
}

int SinkHarness::query(const std::string& member, Json::Value& out) {
    Json::Value* data = ConfigDocument::sinkDataSlot(_document, _sink);
    EXPECT_NE(data, nullptr);
    return data ? _registry->vGetSink(*data, _sink, member, out) : -1;
}

const Json::Value& SinkHarness::stored() const {
    const Json::Value* data = ConfigDocument::sinkData(_document, _sink);
    return data ? *data : Json::Value::nullSingleton();
}

void SinkHarness::setStored(const std::string& data) {
    Json::Value* slot = ConfigDocument::sinkDataSlot(_document, _sink);
    ASSERT_NE(slot, nullptr);
    *slot = parse(data);
}

std::shared_ptr<IConfigSink> SinkHarness::create(const std::string& plugin) {
    const std::string file = std::string(SinkPluginLoader::pluginFolder()) + "/" + plugin;
    void* library = dlopen(file.c_str(), RTLD_NOW);  // stays loaded, as in the daemon
    EXPECT_NE(library, nullptr) << dlerror();
    if (!library) return nullptr;
    const auto factory =
        reinterpret_cast<CreateSinkFunction>(dlsym(library, CONFIG_SINK_FACTORY_SYMBOL));
    EXPECT_NE(factory, nullptr);
    return factory ? std::shared_ptr<IConfigSink>(factory()) : nullptr;
}

Json::Value SinkHarness::parse(const std::string& text) {
    Json::Value value;
    std::string errors;
    EXPECT_TRUE(ConfigDocument::parse(text, value, errors)) << errors << "\n" << text;
    return value;
}

void SinkHarness::writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::trunc | std::ios::binary) << content;
}

std::string SinkHarness::readFile(const std::string& path) {
    std::string content;
    FileReader::read(path, content);
    return content;
}

bool SinkHarness::exists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

std::vector<std::string> SinkHarness::commands() {
    std::vector<std::string> lines;
    std::ifstream log(kCommandLog);
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
}

void SinkHarness::clearCommands() {
    std::ofstream(kCommandLog, std::ios::trunc);
}

void SinkHarness::failCommand(const std::string& name, int status) {
    std::filesystem::create_directories(kFailures);
    std::ofstream(std::string(kFailures) + "/" + name) << status << "\n";
}

void SinkHarness::clearFailures() {
    std::error_code ignored;
    for (const auto& file : std::filesystem::directory_iterator(kFailures, ignored))
        std::filesystem::remove(file.path(), ignored);
}

ReplacedFile::ReplacedFile(std::string path, const std::string& content)
    : _path(std::move(path)), _saved(_path + ".replaced") {
    std::filesystem::copy_file(_path, _saved, std::filesystem::copy_options::overwrite_existing);
    SinkHarness::writeFile(_path, content);
}

ReplacedFile::~ReplacedFile() {
    std::filesystem::rename(_saved, _path);
}

}  // namespace zqtest
