#include "JSONStorage.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <limits>
#include <memory>
#include <utility>

#include "BadPathException.h"
#include "BudgetLog.h"
#include "CommandQueue.h"
#include "DescriptorJsonConverter.h"
#include "DescriptorParameter.h"
#include "DeviceBudget.h"
#include "ISubscriptionService.h"
#include "ITarvinoxDriver.h"
#include "ModelPath.h"
#include "ModelText.h"
#include "ObjectParamContainer.h"
#include "ShownValue.h"

namespace Tarvinox {

const char* const JSONStorage::kPathNotFoundError = "Path not found.";

namespace {

const char* const kFlagsMark = "flags";

// The names that a "get" without expansion turns into their gain and mute.
const char* const kChannelPaths[] = {"/channel 1", "/channel 2"};
const char* const kChannelParameters[] = {"gain", "mute"};

// Placeholder log history.
const uint64_t kTailFirstSeqno = 1000;
const uint64_t kTailEventId = 2;
const uint64_t kMarkEventId = 3;
const int64_t kMarkRows = 3;

/// Peers name parameters and attributes; the members beginning with '.' are the model's
/// own records (access, default, prototype), which only the device itself may touch.
bool IsOpenToPeers(const std::string& path) {
    return ModelPath::ForEachPiece(path, [](const char* first, const char*) { return *first != '.'; });
}

/// A sync text with its share of the device's budget: both go when its last holder lets go.
struct HeldSyncText {
    std::string text;
    DeviceBudget::Charge charge;
};

std::shared_ptr<const std::string> EmptySyncText() {
    static const std::shared_ptr<const std::string> empty = std::make_shared<const std::string>();
    return empty;
}

/// The object path and the name of a full parameter path: "/" holds top-level names.
std::pair<std::string, std::string> SplitParent(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return {"/", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

JSONStorage::JSONStorage() : _syncData(EmptySyncText()), _driver(nullptr), _events(nullptr) {}

JSONStorage::JSONStorage(ITarvinoxDriver* driver, const std::string& definition)
    : _syncData(EmptySyncText()),
      _driver(driver),
      _model(std::make_shared<JsonModelCaseInsensitive>(definition)),
      _events(nullptr) {}

JSONStorage::~JSONStorage() = default;

std::ostream& JSONStorage::Stream(std::ostream& out) {
    const std::shared_ptr<JsonModelCaseInsensitive> model = _model;
    return model ? model->stream(out) : out;
}

bool JSONStorage::GetValueForPath(const char* path, const char*, std::string& value, void*) {
    return ReadModelValue(path, value);
}

bool JSONStorage::SetValueForPath(const char* path, const char* format, const char* value,
                                  bool checkReadOnly) {
    const std::string text = value != nullptr ? value : "";
    if (WriteModelValue(path, format, text, checkReadOnly)) return true;
    const std::string where = path != nullptr ? path : "";
    // The model has logged why; this line adds what was refused.
    TarvinoxLog::ErrorWithArg(_log, "TQ7501E Unable to set",
                              "path: " + TarvinoxLog::PeerText(where) +
                                  "; value:" + TarvinoxLog::PeerText(ShownValue(*this, where, text)));
    return false;
}

bool JSONStorage::GetValueSize(const char* path, const char*, std::size_t& size, void*) {
    const std::shared_ptr<JsonModelCaseInsensitive> model = _model;
    return model && path != nullptr && model->textSize(path, size);
}

bool JSONStorage::ReadModelValue(const char* path, std::string& value) const {
    const std::shared_ptr<JsonModelCaseInsensitive> model = _model;
    // Asked for paths that may well not resolve (a parameter's access rules, each logged
    // change): no exception for those.
    return model && path != nullptr && model->tryGet(path, value);
}

bool JSONStorage::WriteModelValue(const char* path, const char* format, const std::string& value,
                                  bool checkReadOnly) {
    // A copy keeps the model alive should the observer replace it during the write.
    const std::shared_ptr<JsonModelCaseInsensitive> model = _model;
    if (!model || path == nullptr) return false;
    try {
        model->set(path, value, format, checkReadOnly);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool JSONStorage::AddPath(std::string& path, int index) {
    const std::shared_ptr<JsonModelCaseInsensitive> model = _model;
    const std::string detail = "path: " + TarvinoxLog::PeerText(path) + "/" + std::to_string(index);
    try {
        if (model && model->AddPath(path, index)) return true;
        TarvinoxLog::ErrorWithArg(_log, "TQ7501E Unable to Add path ", detail);
    } catch (const std::exception& error) {
        TarvinoxLog::ErrorWithArg(_log, "TQ7501E Unable to Add path ", detail);
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kError, TarvinoxLog::PeerText(error.what()).c_str());
    }
    return false;
}

void JSONStorage::SetStorageEventHandler(IStorageEvents* handler) {
    _events = handler;
    InstallObserver();
}

void JSONStorage::InstallObserver() {
    if (!_model) return;
    IStorageEvents* const handler = _events;
    if (handler == nullptr) {
        _model->setValueChangedCallback(nullptr);
        return;
    }
    _model->setValueChangedCallback(
        [handler](const char* path, const char* format, const char* value, bool flag) {
            handler->OnValueChanged(path, format, value, flag);
        });
}

void JSONStorage::GetObjectsParameters(ObjectParamContainer& container, bool expand) {
    ReplaceOrProcessParms(container, expand, true);
    // An answer that cannot carry all of its values has none of them read.
    if (!WeighValues(container)) return;
    ReplaceOrProcessParms(container, expand, false);
}

bool JSONStorage::WeighValues(ObjectParamContainer& container) {
    for (auto& [objectPath, sets] : container.GetAllContainers()) {
        for (const ContainerFormatValue& names : sets) {
            for (const auto& [name, pairs] : names.GetAllContainers()) {
                const std::string path = ModelPath::Join(objectPath, name);
                if (!IsOpenToPeers(path)) continue;
                for (const FormatValuePair& pair : pairs) {
                    std::size_t size = 0;
                    if (GetValueSize(path.c_str(), pair.format.c_str(), size, kNoConnection) &&
                        !container.TakeValueBytes(size)) {
                        return false;
                    }
                }
            }
        }
    }
    return true;
}

void JSONStorage::SetObjectsParameters(ObjectParamContainer& container) {
    for (auto& [objectPath, sets] : container.GetAllContainers()) ProcessParameters(sets, objectPath, true);
}

void JSONStorage::ReplaceOrProcessParms(ObjectParamContainer& container, bool expand,
                                        bool replace) {
    if (!replace) {
        for (auto& [objectPath, sets] : container.GetAllContainers()) ProcessParameters(sets, objectPath, false);
        return;
    }
    // The sets added while replacing are not replaced in turn. Without expansion only names
    // directly under the root are replaced (the channels'): no other path is looked at.
    const std::vector<std::string> objectPaths = expand ? container.GetContainerNames() : std::vector<std::string>{"/"};
    for (const std::string& objectPath : objectPaths) {
        std::vector<ContainerFormatValue>* sets = container.GetContainers(objectPath);
        if (sets != nullptr) ReplaceObjectWithParameters(*sets, objectPath, container, expand);
    }
}

void JSONStorage::ReplaceObjectWithParameters(const std::vector<ContainerFormatValue>& sets,
                                              const std::string& objectPath,
                                              ObjectParamContainer& container, bool expand) {
    // New sets may land in this very vector: walk a copy.
    const std::vector<ContainerFormatValue> requested = sets;
    const std::shared_ptr<JsonModelCaseInsensitive> model = _model;
    for (const ContainerFormatValue& set : requested) {
        for (const std::string& name : set.GetContainerNames()) {
            const std::string child = ModelPath::Join(objectPath, name);
            if (!expand) {
                if (objectPath != "/") continue;
                for (const char* channel : kChannelPaths) {
                    if (child != channel) continue;
                    ContainerFormatValue parameters;
                    for (const char* parameter : kChannelParameters)
                        parameters.AddContainer(parameter, nullptr, 0);
                    container.AddContainers(child, parameters);
                }
                continue;
            }
            if (!model || !IsOpenToPeers(child)) continue;
            for (const std::string& parameterPath : model->GetChildren(child)) {
                const std::pair<std::string, std::string> parts = SplitParent(parameterPath);
                ContainerFormatValue parameter;
                parameter.AddContainer(parts.second, nullptr, 0);
                container.AddContainers(parts.first, parameter);
            }
        }
    }
}

void JSONStorage::ProcessParameters(std::vector<ContainerFormatValue>& sets,
                                    const std::string& objectPath, bool set) {
    for (ContainerFormatValue& names : sets) {
        for (auto& [name, pairs] : names.GetAllContainers()) ProcessValues(pairs, ModelPath::Join(objectPath, name), set);
    }
}

void JSONStorage::ProcessValues(std::vector<FormatValuePair>& pairs, const std::string& path,
                                bool set) {
    const bool open = IsOpenToPeers(path);
    for (auto pair = pairs.begin(); pair != pairs.end(); ++pair) {
        // A pair that arrives with an error holds no value the model could take.
        if (set && (!pair->error.empty() || !open ||
                    !SetValueForPath(path.c_str(), pair->format.c_str(), pair->value.c_str(), true))) {
            // The values after a refused one are neither written nor read: each is answered
            // with the error, so that none reads as set.
            for (; pair != pairs.end(); ++pair) pair->error = kPathNotFoundError;
            return;
        }
        if (set && IsWriteOnly(*this, path)) {
            // Set, but never read back: it is answered as applied, its value masked as the
            // value-change log writes it.
            pair->value = kMaskedValue;
        } else if (!open || !GetValueForPath(path.c_str(), pair->format.c_str(), pair->value, kNoConnection)) {
            pair->error = kPathNotFoundError;
        }
        pair->isFlags = path.find(kFlagsMark) != std::string::npos;
    }
}

bool JSONStorage::GetAttrForPath(const std::string& path, std::list<MessageParameter>& out) {
    const std::shared_ptr<JsonModelCaseInsensitive> model = _model;
    if (!model) return false;
    try {
        const ChildLists lists = model->getChildren(path, false);
        if (lists.attributes.empty()) return false;
        for (const std::string& name : lists.attributes)
            out.emplace_back(name, model->get(ModelPath::Join(path, name)));
        return true;
    } catch (const BadPathException&) {
        return false;
    } catch (const std::exception& error) {
        _log->Echo(TarvinoxLog::PeerText(error.what()));
        return false;
    }
}

bool JSONStorage::GetSyncData(const char*, std::vector<unsigned char>& out, unsigned int& size,
                              unsigned int& total) {
    const std::shared_ptr<const std::string> text = _syncData;
    out.insert(out.end(), text->begin(), text->end());
    size = static_cast<unsigned int>(out.size());
    total = size;
    return true;
}

bool JSONStorage::PutSyncData(const char*, const std::vector<unsigned char>& data,
                              unsigned int size) {
    if (size != data.size()) return false;
    const auto end = std::find(data.begin(), data.end(), '\0');
    const auto length = static_cast<std::size_t>(end - data.begin());
    if (length == 0) {
        _syncData = EmptySyncText();
        return true;
    }
    // Senders of the old text keep it until they are done: the new one is a text of its own.
    auto held = std::make_shared<HeldSyncText>();
    if (!held->charge.Resize(length)) {
        BudgetLog::Full(_log, "sync data not stored", std::to_string(length) + " bytes");
        return false;
    }
    held->text.assign(data.begin(), end);
    _syncData = std::shared_ptr<const std::string>(held, &held->text);
    return true;
}

std::shared_ptr<const std::string> JSONStorage::SharedSyncData(const char*) {
    return _syncData;
}

unsigned int JSONStorage::GetBlockSize(unsigned int requested) {
    return requested;
}

int JSONStorage::VerifyPath(const char* path, unsigned int) {
    std::string scratch;
    if (path == nullptr || !IsOpenToPeers(path)) return kPathNotFound;
    return GetValueForPath(path, nullptr, scratch, kNoConnection) ? kPathFound : kPathNotFound;
}

void JSONStorage::AddModelMembers(const ChildLists& members, const std::string& path, Descriptor::Object& descriptor) {
    // The node in the model's own form: its name, and its objects and parameters by name,
    // one level down, beside what a descriptor document in it says of them.
    if (descriptor._name.empty()) {
        const std::vector<std::string> pieces = ModelPath::Split(path);
        if (!pieces.empty()) descriptor._name = pieces.back();
    }
    for (const std::string& name : members.objects) {
        if (descriptor._objects.count(name) != 0) continue;
        auto child = std::make_unique<Descriptor::Object>();
        child->_key = name;
        child->_name = name;
        descriptor._objects[name] = std::move(child);
    }
    for (const std::string& name : members.parameters) {
        if (descriptor._parameters.count(name) != 0) continue;
        auto child = std::make_unique<Descriptor::Parameter>();
        child->_name = name;
        descriptor._parameters[name] = std::move(child);
    }
}

Descriptor::Object* JSONStorage::GetDescriptorForPath(const char* path, unsigned int) {
    const std::shared_ptr<JsonModelCaseInsensitive> model = _model;
    if (!model || path == nullptr) return nullptr;
    const JsonModel& reader = *model;
    const Json::Value& node = reader.valueForPath(path);
    // A path that names nothing has no descriptor, not an empty one.
    if (node.isNull()) return nullptr;
    try {
        std::unique_ptr<Descriptor::Object> descriptor = Descriptor::JsonConverter().objectFromJson(node);
        AddModelMembers(reader.getChildren(path, false), path, *descriptor);
        return descriptor.release();
    } catch (const std::exception& error) {
        _log->Echo("Error getting children for path: " + TarvinoxLog::PeerText(path) + "\n-> -> " +
                   TarvinoxLog::PeerText(error.what()) + "\n");
        return nullptr;
    }
}

bool JSONStorage::ListMembers(const char* path, const std::function<bool(const std::string& name)>& each) {
    const std::shared_ptr<JsonModelCaseInsensitive> model = _model;
    if (!model || path == nullptr) return false;
    const JsonModel& reader = *model;
    const Json::Value& node = reader.valueForPath(path);
    if (node.isNull()) return false;
    if (!node.isObject()) return true;
    // As AddModelMembers takes them: the objects and parameters, not the attributes.
    for (auto member = node.begin(); member != node.end(); ++member) {
        const int kind = reader.getType(*member);
        if (kind != JsonModel::kKindObject && kind != JsonModel::kKindParameter) continue;
        const std::string name = member.name();
        if (!name.empty() && name[0] == '.') continue;
        if (!each(name)) break;
    }
    return true;
}

void JSONStorage::StoreLogRow(uint64_t, uint64_t, long, const std::vector<std::string>&) {}

void JSONStorage::SendLogHistory(ConnectionHandle connection, int64_t start, uint64_t) {
    if (start == 0 || _driver == nullptr) return;
    ISubscriptionService* const service = _driver->GetSubscriptionService();
    if (service == nullptr) return;
    const long now = static_cast<long>(std::time(nullptr));
    uint64_t first = kTailFirstSeqno;
    uint64_t rows = 0;
    uint64_t eventId = kTailEventId;
    std::vector<std::string> texts = {"tail", "command"};
    if (start < 0) {
        // |start| computed without negating INT64_MIN.
        const uint64_t asked = static_cast<uint64_t>(-(start + 1)) + 1;
        rows = asked < kMaxHistoryRows ? asked : kMaxHistoryRows;
    } else {
        if (start > std::numeric_limits<int64_t>::max() - kMarkRows) return;
        first = static_cast<uint64_t>(start);
        rows = kMarkRows;
        eventId = kMarkEventId;
        texts = {"start with", "seqno=mark"};
    }
    // Each row is a command that waits for the answer to the one before: they are handed
    // to the connection's queue one at a time, as it takes them, never all at once.
    uint64_t row = 0;
    CommandQueue::Feed(connection, [service, connection, first, rows, eventId, now, texts, row]() mutable {
        service->SendLogRow(connection, first + row, eventId, now, texts);
        return ++row < rows;
    });
}

std::shared_ptr<JsonModelCaseInsensitive> JSONStorage::BuildModel(std::string text) {
    if (!ModelText::Fits(text)) return nullptr;
    ModelText::LowerNames(text);
    auto model = std::make_shared<JsonModelCaseInsensitive>();
    if (!model->ParseInputDefinition(text)) return nullptr;
    const JsonModel& reader = *model;
    if (!reader.valueForPath("/").isObject()) return nullptr;
    return model;
}

bool JSONStorage::IsModelText(std::string text) {
    return BuildModel(std::move(text)) != nullptr;
}

bool JSONStorage::ReplaceModel(std::string text) {
    std::shared_ptr<JsonModelCaseInsensitive> model = BuildModel(std::move(text));
    if (!model) return false;
    // The old model may be mid-call further up this stack (an observer that recalls a
    // preset): the caller's copy of the pointer keeps it alive until it returns.
    _model = std::move(model);
    InstallObserver();
    return true;
}

}  // namespace Tarvinox
