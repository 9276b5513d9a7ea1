#pragma once

#include <string>
#include <vector>

#include "FWUPDTFile.h"
#include "TarvinoxLoggable.h"

/// A firmware manifest: the version the targets move to, the targets' addresses and the
/// files to send them, in the manifest's order.
class FWUPDTInfo : public TarvinoxLoggable {
public:
    /// Parses a manifest text. A text that is no JSON object logs "TQ7727E" and leaves
    /// everything empty; a "device" or "files" member that is no array reads as an empty
    /// list, a "files" element that is no object is skipped, and a text member of another
    /// type reads as empty text. Never throws for any text.
    explicit FWUPDTInfo(const std::string& text);
    virtual ~FWUPDTInfo() = default;

    const std::string& GetClassname() const { return _classname; }
    const std::string& GetVersion() const { return _version; }
    const std::vector<FWUPDTFile>& GetFiles() const { return _files; }
    const std::vector<std::string>& GetDevices() const { return _devices; }
    const std::string& GetExpectedTime() const { return _expectedTime; }

private:
    std::string _classname;
    std::string _version;
    std::vector<FWUPDTFile> _files;
    std::vector<std::string> _devices;
    std::string _expectedTime;
};
