#pragma once

#include <json/value.h>

#include <string>

#include "TarvinoxLoggable.h"

/// One file of a firmware manifest: its name (the same locally and on the target), the
/// folder it goes to on the target, and its version and checksum as the manifest gives them.
class FWUPDTFile : public TarvinoxLoggable {
public:
    /// Reads one "files" element. A member that is missing, or an array or object, reads
    /// as empty text; every value read is logged at the detail level.
    explicit FWUPDTFile(const Json::Value& element);
    virtual ~FWUPDTFile() = default;

    const std::string& GetName() const { return _name; }
    const std::string& GetPath() const { return _path; }
    const std::string& GetVersion() const { return _version; }
    const std::string& GetChecksum() const { return _checksum; }

    /// The member `key` of `object` as text: empty when it is missing or is an array or
    /// object, jsoncpp's own text for any other value. Logs "`logText` (value)" at the
    /// detail level.
    static std::string ReadText(const Json::Value& object, const char* key, const char* logText);

private:
    std::string _name;
    std::string _path;
    std::string _version;
    std::string _checksum;
};
