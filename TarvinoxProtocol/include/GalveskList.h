#pragma once

#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "JsonModelCaseInsensitive.h"
#include "NetworkInfo.h"

class FileRoot;

namespace Tarvinox {

/// One other device on the network, as the device list keeps it: its endpoint (the
/// NetworkInfo part; the friendly name is the "name" of its disco replies), its GUID, the
/// name the application knows it by and, for a device this program controls, its
/// descriptor loaded as a parameter model. Records are values; a copy shares the model.
class GalveskList : public NetworkInfo {
public:
    /// An empty endpoint, nil GUID, empty texts, no model, then Init().
    GalveskList();
    /// Reset().
    ~GalveskList();
    GalveskList(const GalveskList&) = default;
    GalveskList& operator=(const GalveskList&) = default;

    /// Clears the proxy flag and both time stamps; the endpoint, GUID, names and model stay.
    void Init();
    /// As Init().
    void Reset();

    /// Stores `guid` and its canonical text (36 lower-case characters, no braces).
    void SetGuid(const boost::uuids::uuid& guid);
    /// Stores the GUID read from `text` (see ParseGuid) and the text unchanged; an empty
    /// text gives the nil GUID. Throws std::runtime_error("invalid uuid string") for a
    /// text that does not parse, with the record unchanged.
    void SetGuid(const std::string& text);
    /// Stores the path, then loads the file as the record's model. False, with the
    /// previous model kept, when the file cannot be opened or its model would take more
    /// than ModelText::kMaxBytes; what the model throws for a text that is no descriptor
    /// goes to the caller.
    bool SetDescriptorFile(const std::string& path);
    /// As SetDescriptorFile(path), and the model may take at most `room` bytes (as
    /// ModelText weighs it), which lose what it takes: records that share one total of
    /// memory for their models. False, with `room` unchanged, for a model that would not fit.
    bool SetDescriptorFile(const std::string& path, std::uint64_t& room);
    /// As SetDescriptorFile(path, room), for the file `relative` names beneath `folder`
    /// (ModelText's reading beneath a folder): a manifest's, which a peer can put.
    bool SetDescriptorFile(const FileRoot& folder, const std::string& relative, std::uint64_t& room);

    boost::uuids::uuid _guid;                             ///< nil until set
    std::string _guidText;                                ///< as given to SetGuid
    std::string _descriptorFile;                          ///< as last given to SetDescriptorFile
    std::shared_ptr<JsonModelCaseInsensitive> _model;     ///< null until a descriptor loaded
    std::string _name;                                    ///< set by the application only
    bool _isProxy;                                        ///< it acts as a discovery proxy
    int32_t _lastUpdate;                                  ///< seconds since the epoch
    int32_t _lastHello;                                   ///< seconds since the epoch
    /// Added by discovery from what it heard; the program's own records are false, and
    /// discovery never drops them.
    bool _heard = false;
    /// Seconds since the epoch of the last answer from the device's address (a disco or
    /// probe reply); 0 while none came.
    int32_t _lastAnswer = 0;
    /// Of a record discovery added: the source (PeerSource) of the peer that described it
    /// first, or the device's own once it answered.
    boost::asio::ip::address _source;

private:
    /// Builds the record's model from `text`, when it fits `room` (which loses its weight).
    bool LoadModel(const std::string& text, std::uint64_t& room);
};

}  // namespace Tarvinox
