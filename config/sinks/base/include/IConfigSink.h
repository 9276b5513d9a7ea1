#pragma once

// The interface through which the daemon drives a sink plug-in, and the factory every
// plug-in exports. Plug-ins are built apart from the daemon and called through this
// table of virtual operations only, so its order is part of the contract: new operations
// go at the end.

#include <json/value.h>

class IConfigSink {
public:
    /// The daemon deletes a sink through this destructor.
    virtual ~IConfigSink() = default;

    /// Prepares the system for the sink (folders and the like): 0 ready, any other value
    /// failed (the daemon logs it and uses the sink all the same).
    virtual int preInitialize() = 0;
    /// Fills the handler tables (mapPropsAndFuncs): 0, or SinkStatus::Omitted from a sink
    /// without handlers. The daemon does not look at the result.
    virtual int initialize() = 0;
    /// SinkStatus::Omitted in every sink; the daemon does not call it.
    virtual int exportConfig(Json::Value& data) = 0;
    /// Checks a JSON text against the sink's schema file: 0 valid, -1 not.
    virtual int validateConfig(const char* text) = 0;
    /// Applies `change`, the "data" object of a change; the handlers update `stored`, the
    /// daemon's working copy of the domain's stored data. 0 applied, anything else failed.
    virtual int processConfig(Json::Value& change, Json::Value& stored) = 0;
    /// Removes what the sink has written to the system: SinkStatus Success, Omitted or
    /// Failed.
    virtual int resetConfig() = 0;
    /// Live value of the virtual property `member` into `out`, given the domain's stored
    /// data; a SinkStatus (UnknownKey when `member` is not a virtual property).
    virtual int vGet(Json::Value& stored, const char* member, Json::Value& out) = 0;
    /// The same through the property table; the daemon does not call it.
    virtual int get(Json::Value& stored, const char* member, Json::Value& out) = 0;
    /// The sink's class name.
    virtual const char* getName() const = 0;
    /// Path of the sink's schema file.
    virtual const char* getSchemaPath() const = 0;
    /// The sink's version text.
    virtual const char* getVersion() const = 0;
    /// Enters the sink's handlers into its property and virtual-property tables.
    virtual void mapPropsAndFuncs() = 0;
};

/// The factory every plug-in exports under the plain name "create": a new sink of the
/// plug-in's class, owned by the caller.
using CreateSinkFunction = IConfigSink* (*)();

/// Name under which the daemon looks the factory up.
constexpr const char* CONFIG_SINK_FACTORY_SYMBOL = "create";

/// Marks the factory definition of a plug-in, which is built with hidden symbols:
///     CONFIG_SINK_EXPORT IConfigSink* create() { return new MySink("MySink", "1"); }
#define CONFIG_SINK_EXPORT extern "C" __attribute__((visibility("default")))
