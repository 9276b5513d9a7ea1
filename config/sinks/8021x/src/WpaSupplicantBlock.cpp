/*
 * Builds the block as text: key_mgmt first, then eap unless the method is Disabled, then the
 * method's own lines in a fixed order. key_mgmt, eap and fragment_size go in bare, the others
 * between double quotes. Nothing is escaped, so the values must have been checked before text() is
 * called.
 */
#include "WpaSupplicantBlock.h"

#include <initializer_list>

#include "SinkValue.h"

namespace {

std::string line(const char* key, const std::string& value) {
    return std::string("\t") + key + "=" + value + "\n";
}

std::string quotedLines(const Json::Value& network, std::initializer_list<const char*> keys) {
    std::string lines;
    for (const char* key : keys)
        lines += line(key, "\"" + SinkValue::text(network, key) + "\"");
    return lines;
}

}  // namespace

std::string WpaSupplicantBlock::text(Method method, const Json::Value& network) {
    std::string block =
        "network={\n" + line("key_mgmt", SinkValue::text(network, "key_mgmt"));
    if (method != Method::Disabled)
        block += line("eap", SinkValue::text(network, "eap"));
    switch (method) {
    case Method::Disabled:
        break;
    case Method::Md5:
        block += quotedLines(network, {"identity", "password"});
        break;
    case Method::Tls:
        block += quotedLines(network, {"identity", "ca_cert", "client_cert", "private_key"});
        // The member is looked up only in an object, since jsoncpp does not allow a lookup by name
        // in other kinds of value.
        if (network.isObject() && network["fragment_size"].isInt())
            block += line("fragment_size", std::to_string(network["fragment_size"].asInt()));
        break;
    case Method::Ttls:
        block += quotedLines(network, {"identity", "password", "ca_cert", "phase2"});
        break;
    case Method::Peap:
        block += quotedLines(network, {"identity", "password", "ca_cert", "phase1", "phase2"});
        break;
    }
    return block + "}\n";
}

// The bytes are read as unsigned so that those from 0x80 up, as in UTF-8 letters, do not count as
// below 0x20. An empty text passes.
bool WpaSupplicantBlock::quotable(const std::string& value) {
    for (unsigned char c : value)
        if (c == '"' || c == '\\' || c < 0x20 || c == 0x7f) return false;
    return true;
}
