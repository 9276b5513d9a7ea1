/*
 * Keeps the values of one daemon sink as JSON properties and moves them to and from the bus
 * client. A derived class registers its keys, refreshes, edits _properties and then calls sendSet.
 * refresh queries the registered keys, stores the reply and copies the result into _snapshot;
 * sendSet compares against that copy to find what to send, and goes back to it when the client
 * reports a failure. Virtual properties are queried too, but sendSet neither compares nor restores
 * them.
 */
#include "BaseCfgAPI.h"

#include <exception>
#include <utility>

#include "CfgStatus.h"
#include "JsonText.h"
#include "ZqLogger.h"
#include "cmAPI.h"

namespace {

CZqLogger logger("BaseCfgAPI");

const char* const kNoBusClient = "Error cmAPI is Null.";

}  // namespace

BaseCfgAPI::BaseCfgAPI() : BaseCfgAPI(nullptr, "SINK_NAME") {}

BaseCfgAPI::BaseCfgAPI(std::string sink) : BaseCfgAPI(nullptr, std::move(sink)) {}

// Only stores its arguments, so the keys can be registered before the first query. A null `api` is
// accepted: refresh, sendSet and sendExec then log an error and return FAILED.
BaseCfgAPI::BaseCfgAPI(cmAPI* api, std::string sink)
    : _sinkName(std::move(sink)), _dataKey("data"), _api(api) {}

BaseCfgAPI::~BaseCfgAPI() = default;

int BaseCfgAPI::refresh() {
    if (_api == nullptr) {
        logger.zqError("%s", kNoBusClient);
        return CfgStatus::FAILED;
    }
    std::string tree;
    if (buildGetFromProps(tree) != CfgStatus::OK) {
        logger.zqError("Error: Failed to get the configuration data.");
        return CfgStatus::FAILED;
    }
    // The same string carries the query out and the reply back, so a bad reply shows up only in
    // parse.
    _api->get(tree);
    if (parse(tree) != CfgStatus::OK) {
        logger.zqError("Error parsing the initial configuration");
        return CfgStatus::PARSE_FAILED;
    }
    logger.zqInfo("%s-Cfg props updated.", _sinkName.c_str());
    // Taken only after a successful parse; a failed refresh leaves the earlier snapshot in force
    // for sendSet.
    _snapshot = _properties;
    return CfgStatus::REFRESHED;
}

int BaseCfgAPI::buildGetFromProps(std::string& out) {
    Json::Value request;
    // The first append turns the null member into a list. Sink "network" with its three keys gives
    // {"network":{"data":["hostname","networks","systemDns"]}}, in the map's sorted order.
    Json::Value& keys = request[_sinkName][_dataKey];
    for (const auto& property : _properties) keys.append(property.first);
    for (const auto& property : _virtualProperties) keys.append(property.first);
    // The look-up above has already created the sink and data members, so without keys the request
    // is reset to null. This must stay after the loops, because it destroys what `keys` refers to.
    if (_properties.empty() && _virtualProperties.empty()) request = Json::Value();
    out = jsonWrite(request);
    return CfgStatus::OK;
}

int BaseCfgAPI::buildSetFromProps(std::string& out) {
    Json::Value request;
    for (const auto& flag : _changed) {
        if (flag.second) request[_sinkName][_dataKey][flag.first] = _properties[flag.first];
    }
    const std::string text = jsonWrite(request);
    if (text.empty()) {
        // On failure `out` holds an error text instead of a request, so the result must be checked
        // before `out` is used.
        out = "***Error: Failed to build command***\n";
        return CfgStatus::FAILED;
    }
    out = text;
    return CfgStatus::OK;
}

int BaseCfgAPI::parse(std::string reply) {
    Json::Value values;
    // A reply that is JSON but no object (an array, a number) names no key either; it is
    // refused like text that is not JSON, instead of throwing from the member look-up.
    if (!jsonRead(reply, values) || !(values.isObject() || values.isNull())) {
        logger.zqError("Error parsing string from VNE");
        return CfgStatus::PARSE_FAILED;
    }
    for (auto& property : _properties) {
        // A key the reply lacks keeps its earlier value, and a reply key that is not registered is
        // ignored. A null reply therefore succeeds and changes nothing.
        if (values.isMember(property.first)) property.second = values[property.first];
    }
    for (auto& property : _virtualProperties) {
        if (values.isMember(property.first)) property.second = values[property.first];
    }
    return CfgStatus::OK;
}

int BaseCfgAPI::sendSet() {
    for (const auto& property : _properties) {
        const auto taken = _snapshot.find(property.first);
        // Assigning the comparison also clears the flag of a key that no longer differs. A key
        // without a snapshot value keeps the flag it had.
        if (taken != _snapshot.end()) _changed[property.first] = property.second != taken->second;
    }
    if (_api == nullptr) {
        logger.zqError("%s", kNoBusClient);
        return CfgStatus::FAILED;
    }
    int result;
    try {
        result = _api->set(this);
    } catch (...) {
        // Restored before rethrowing, so an edit that failed to go out is not sent along with the
        // next change.
        restoreSnapshot();
        throw;
    }
    if (result != CfgStatus::OK) {
        logger.zqError("Error: %s-Cfg change was not applied (%d); values restored.",
                       _sinkName.c_str(), result);
        restoreSnapshot();
        // The daemon keeps what its sink did apply of a refused change: read it back, so the
        // object shows the device's values. A change that was never built never left here.
        if (result != CfgStatus::BUILD_FAILED) refreshAfterRefusal();
    }
    return result;
}

// refresh is virtual, so the derived class's caches are renewed as well. Failures and standard
// exceptions end in the log, which lets sendSet return the daemon's original result.
void BaseCfgAPI::refreshAfterRefusal() {
    try {
        if (refresh() != CfgStatus::REFRESHED)
            logger.zqError("Error: %s-Cfg values could not be read back after the refusal.",
                           _sinkName.c_str());
    } catch (const std::exception& error) {
        logger.zqError("Error: %s-Cfg values could not be read back after the refusal: %s",
                       _sinkName.c_str(), error.what());
    }
}

// Without a bus client `status` and `response` stay untouched, so the return value has to be
// looked at first.
int BaseCfgAPI::sendExec(int& status, std::string cmd, std::string path, std::string params,
                         std::string& response) {
    if (_api == nullptr) {
        logger.zqError("%s", kNoBusClient);
        return CfgStatus::FAILED;
    }
    logger.zqDebug("BaseCfgAPI::sendExec sending command %s %s to cmAPI", cmd.c_str(),
                   path.c_str());
    if (_api->exec(status, cmd, path, params, response) == CfgStatus::OK) {
        logger.zqDebug("BaseCfgAPI::sendExec successfully sent command %s %s to cmAPI. %s",
                       cmd.c_str(), path.c_str(), response.c_str());
        return CfgStatus::OK;
    }
    logger.zqError("BaseCfgAPI::sendExec failed to send command %s %s to cmAPI. %s", cmd.c_str(),
                   path.c_str(), response.c_str());
    return CfgStatus::FAILED;
}

std::string BaseCfgAPI::propertyText(const std::string& key) {
    return jsonText(_properties[key]);
}

std::string BaseCfgAPI::virtualPropertyText(const std::string& key) {
    return jsonText(_virtualProperties[key]);
}

// A key that has no snapshot value, as before the first successful refresh, keeps its current
// value.
void BaseCfgAPI::restoreSnapshot() {
    for (auto& property : _properties) {
        const auto taken = _snapshot.find(property.first);
        if (taken != _snapshot.end()) property.second = taken->second;
    }
}
