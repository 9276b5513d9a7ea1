#pragma once

// The certificate sink: the "certificate" domain of the configuration document, turned into
// the device's certificate store under /etc/ssl/certs/ (identity certificates with their
// keys, certificate authorities with hash links and a CA bundle). The store also holds the
// system's own certificates and links, which the sink never writes over or removes.

#include "BaseConfigSink.h"

class CertificateConfigSink : public BaseConfigSink {
public:
    CertificateConfigSink(const char* name, const char* version);

    /// As the base does, and removes the temp files that writers killed half-way left of
    /// the sink's own files in the store (the recorded authorities and the bundle) and in
    /// the identity folders.
    int preInitialize() override;
    /// Removes what the sink installed: the recorded authorities with their hash links and
    /// the bundle (as a change that leaves no authority does), the record, and the identity
    /// folders with their certificates and keys. 0; -1 when some of it could not be
    /// removed (the record then still names what is left). The stored data is not touched.
    int resetConfig() override;
    /// The schema check of the base, and no id named twice in "authorities": 0 valid, -1
    /// refused (logged).
    int validateConfig(const char* text) override;
    /// As the base does; a change without "authorities" then still removes the installed
    /// authority files that the stored list does not hold (see authorities()).
    int processConfig(Json::Value& change, Json::Value& stored) override;
    /// "certificates", "authorities"; virtual property "path".
    void mapPropsAndFuncs() override;
};

/// Virtual property "path": the store folder as a JSON text; 0.
int vPath(Json::Value& data, Json::Value& out, IConfigSink* sink, ...);
