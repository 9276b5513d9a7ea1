#pragma once

// The certificate sink: the "certificate" domain of the configuration document, turned into
// the device's certificate store under /etc/ssl/certs/ (identity certificates with their
// keys, certificate authorities with hash links and a CA bundle).

#include "BaseConfigSink.h"

class CertificateConfigSink : public BaseConfigSink {
public:
    CertificateConfigSink(const char* name, const char* version);

    /// Empties the whole store folder and forgets the installed authorities; 0. The stored
    /// data is not touched.
    int resetConfig() override;
    /// As the base does; a change without "authorities" then still removes the installed
    /// authority files that the stored list does not hold (see authorities()).
    int processConfig(Json::Value& change, Json::Value& stored) override;
    /// "certificates", "authorities"; virtual property "path".
    void mapPropsAndFuncs() override;
};

/// Virtual property "path": the store folder as a JSON text; 0.
int vPath(Json::Value& data, Json::Value& out, IConfigSink* sink, ...);
