/*
 * Holds a guid with its text, a descriptor path and the JSON model parsed from that descriptor.
 * The loading overloads store the path, read the text through ModelText and hand it to LoadModel,
 * which charges the model's weight to a room counter. A failed read or a model too heavy for the
 * room leaves the earlier model in place, though the new path is kept.
 */
#include "GalveskList.h"

#include <boost/uuid/nil_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <filesystem>
#include <stdexcept>

#include "FileRoot.h"
#include "ModelText.h"
#include "ParseGuid.h"

namespace Tarvinox {

GalveskList::GalveskList() : _guid(boost::uuids::nil_uuid()), _isProxy(false), _lastUpdate(0), _lastHello(0) {
    Init();
}

GalveskList::~GalveskList() {
    Reset();
}

void GalveskList::Init() {
    _isProxy = false;
    _lastUpdate = 0;
    _lastHello = 0;
}

void GalveskList::Reset() {
    Init();
}

void GalveskList::SetGuid(const boost::uuids::uuid& guid) {
    _guid = guid;
    _guidText = boost::uuids::to_string(guid);
}

void GalveskList::SetGuid(const std::string& text) {
    boost::uuids::uuid guid = boost::uuids::nil_uuid();
    // Empty text is allowed and gives the nil guid; malformed text throws before either field
    // changes.
    if (!text.empty() && !ParseGuid(text, guid)) throw std::runtime_error("invalid uuid string");
    _guid = guid;
    _guidText = text;
}

bool GalveskList::SetDescriptorFile(const std::string& path) {
    // A load without a caller's counter gets a full room of its own.
    std::uint64_t room = ModelText::kMaxBytes;
    return SetDescriptorFile(path, room);
}

bool GalveskList::SetDescriptorFile(const std::string& path, std::uint64_t& room) {
    _descriptorFile = path;
    std::string text;
    return ModelText::ReadFile(path, text) == ModelText::Status::kRead && LoadModel(text, room);
}

bool GalveskList::SetDescriptorFile(const FileRoot& folder, const std::string& relative, std::uint64_t& room) {
    _descriptorFile = (std::filesystem::path(folder.Path()) / relative).lexically_normal().string();
    std::string text;
    return ModelText::ReadFile(folder, relative, text) == ModelText::Status::kRead && LoadModel(text, room);
}

bool GalveskList::LoadModel(const std::string& text, std::uint64_t& room) {
    const std::uint64_t weight = ModelText::Weigh(text, room);
    if (weight > room) return false;
    _model = std::make_shared<JsonModelCaseInsensitive>(text);
    // Charged only once the model exists: with room 100 and weight 30, 70 remain for the caller's
    // next load. A weight equal to the room still fits.
    room -= weight;
    return true;
}

}  // namespace Tarvinox
