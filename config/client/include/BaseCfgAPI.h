#pragma once

// Common part of every domain object: the domain's values as a map of JSON values, the
// query and change requests built from it, and exec forwarding.

#include <json/json.h>

#include <map>
#include <string>

#include "ICfgAPI.h"

class cmAPI;

class BaseCfgAPI : public ICfgAPI {
public:
    /// Sink name "SINK_NAME", no bus client.
    BaseCfgAPI();
    /// The given sink name, no bus client.
    explicit BaseCfgAPI(std::string sink);
    /// The given bus client (not owned) and sink name.
    BaseCfgAPI(cmAPI* api, std::string sink);
    ~BaseCfgAPI() override;

    /// Asks the daemon for every key and takes the reply in. 6 on success, -1 without a bus
    /// client, -6 when the reply is no JSON object (then nothing changes).
    int refresh() override;
    /// Query: {"<sink>": {"data": [property keys..., virtual keys...]}}. Always 0.
    int buildGetFromProps(std::string& out) override;
    /// Change: {"<sink>": {"data": {changed key: value, ...}}}, or "null" with no change. 0,
    /// or -1 when no text could be written.
    int buildSetFromProps(std::string& out) override;
    /// Takes the members of a JSON object that name keys of the object; others are ignored.
    /// 0, or -6 when the reply is no JSON object.
    int parse(std::string reply) override;

    /// Marks the keys that differ from the last refresh and hands the object to the bus
    /// client. 0 when the daemon applied the change; -1 without a bus client; otherwise the
    /// bus client's failure. After a failure the values go back to those of the last
    /// refresh, so a refused change is never sent again, and are then read from the daemon
    /// again (it keeps what it applied of a partly refused change).
    int sendSet();
    /// Runs one exec command through the bus client. 0 when the daemon reported status 0,
    /// else -1; `status` and `response` hold what the bus client set.
    int sendExec(int& status, std::string cmd, std::string path, std::string params,
                 std::string& response);

protected:
    /// The key's property as text: the empty text when it is null or holds no scalar. A
    /// missing key is added with a null value.
    std::string propertyText(const std::string& key);
    /// The key's virtual property as text, likewise.
    std::string virtualPropertyText(const std::string& key);

    std::map<std::string, Json::Value> _properties;         ///< settable values of the domain
    std::map<std::string, Json::Value> _snapshot;           ///< copy taken at each refresh
    std::map<std::string, bool> _changed;                   ///< keys to send, set by sendSet
    std::map<std::string, Json::Value> _virtualProperties;  ///< read-only values of the domain
    std::string _sinkName;                                  ///< the daemon's sink of the domain
    std::string _dataKey;                                   ///< always "data"
    cmAPI* _api;                                            ///< bus client, not owned; may be null

private:
    void restoreSnapshot();
    /// refresh() after a refused change; a failure is logged and leaves the restored values.
    void refreshAfterRefusal();
};
