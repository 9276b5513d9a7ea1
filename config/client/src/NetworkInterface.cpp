/*
 * Keeps one interface's settings in a single JSON object, which the constructor seeds, the
 * assignments overwrite and both toJSON forms hand out as a copy. Assigning JSON takes over just
 * the keys in kCopiedKeys.
 */
#include "NetworkInterface.h"

namespace {

const char* const kCopiedKeys[] = {"ip", "mode", "enable", "onBoot",
                                   "subnet", "gateway", "revision", "interface"};

}  // namespace

NetworkInterface::NetworkInterface(const char* interfaceName, const char* mode) {
    _entry["mode"] = mode;
    _entry["enable"] = true;
    _entry["onBoot"] = true;
    _entry["revision"] = "v4";
    _entry["interface"] = interfaceName;
}

Json::Value NetworkInterface::operator=(const Json::Value& v) {
    for (const char* key : kCopiedKeys) {
        // A key missing from v becomes null instead of keeping its old value; if v is not an
        // object, all the listed keys do.
        _entry[key] = v.isObject() && v.isMember(key) ? v[key] : Json::Value();
    }
    return _entry;
}

Json::Value NetworkInterface::operator=(const NetworkInterface& other) {
    _entry = other._entry;
    return _entry;
}

void NetworkInterface::toJSON(Json::Value& out) {
    out = _entry;
}

Json::Value NetworkInterface::toJSON() const {
    return _entry;
}

void NetworkInterface::setStaticValues(const std::string& ip, const std::string& subnet,
                                       const std::string& gateway) {
    _entry["ip"] = ip;
    _entry["mode"] = "static";
    _entry["subnet"] = subnet;
    _entry["gateway"] = gateway;
}

const char* NetworkInterface::getName() const {
    const Json::Value& name = _entry["interface"];
    // The pointer refers to text inside _entry, so copy it before the entry changes.
    return name.isString() ? name.asCString() : "";
}
