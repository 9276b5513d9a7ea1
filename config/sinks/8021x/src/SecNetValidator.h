#pragma once

// Decides whether a "network" value of the 802.1X domain may be written: the credentials
// its EAP method needs are there, the certificate files it names exist, and every value is
// one the configuration file can hold.

#include <json/value.h>

class SecNetValidator {
public:
    SecNetValidator() = delete;

    /// 0 when `network` may be written, -1 (the first reason logged) when not. A value whose
    /// "eap" names no supported method passes: the caller refuses it by its method.
    static int validate(const Json::Value& network);
};
