#include "FolderLookup.h"

#include <strings.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "BudgetLog.h"
#include "ReplyWeight.h"
#include "Formatter.h"
#include "HoldsNul.h"
#include "LineBytes.h"
#include "MachineParser.h"
#include "MessageBuilder.h"
#include "MultiValueLine.h"

namespace Tarvinox {

namespace {

const char* const kNotAValue = "not a value";

/// Null for an empty text: AddValue leaves such a member out.
const char* Given(const std::string& text) {
    return text.empty() ? nullptr : text.c_str();
}

/// The default format: none given, or "default" in any case.
bool IsDefaultFormat(const char* format) {
    return format == nullptr || strcasecmp(format, "default") == 0;
}

/// Drops the set's pair of `name` in the default format, if it holds one.
void DropDefaultFormat(ContainerFormatValue& set, const std::string& name) {
    std::vector<FormatValuePair>* pairs = set.GetContainer(name);
    if (pairs == nullptr) return;
    pairs->erase(std::remove_if(pairs->begin(), pairs->end(),
                                [](const FormatValuePair& pair) { return IsDefaultFormat(pair.format.c_str()); }),
                 pairs->end());
}

/// Null for the default format, which the wire form leaves out: a command then compares
/// equal to its own copy read back from the wire, so a newer one can take its place in
/// the command queue.
const char* CommandFormat(const std::string& format) {
    return IsDefaultFormat(format.c_str()) ? nullptr : Given(format);
}

}  // namespace

FolderLookup::FolderLookup(IOstrelLibrary* transport, IConnectionContextProvider* provider, IStorage* storage)
    : CommandQueue(transport), _connectionContextProvider(provider), _storage(storage) {
    _log = &g_Log;
}

FolderLookup::~FolderLookup() = default;

std::string FolderLookup::BuildMessage(const Message& message, bool isCommand, IParser& parser) const {
    Formatter formatter(parser);
    MessageBuilder builder(formatter);
    return builder.BuildMessage(message, isCommand);
}

void FolderLookup::BuildAndSendMessage(ConnectionHandle connection, const Message& message, bool isCommand,
                                       IParser& parser, IReportInterface*) {
    if (!isCommand) {
        // A reply is weighed before it is built: one that would not fit is refused instead.
        const IOstrelLibrary::ReplyRoom room = _ostrel->RoomForReply(connection);
        if (!ReplyWeight::Fits(message, room)) {
            SendLine(connection, ReplyWeight::ErrorLine(ReplyWeight::Refusal(room).c_str(), nullptr, room), nullptr);
            return;
        }
    }
    SendLine(connection, BuildMessage(message, isCommand, parser), isCommand ? &message : nullptr);
}

void FolderLookup::SendLine(ConnectionHandle connection, const std::string& text, const Message* command) {
    if (_log != nullptr && _log->_level >= TarvinoxLog::kTrace) {
        // Block data lines are long and carry file contents: they are not logged in full.
        const bool block = text.find("block") != std::string::npos;
        TarvinoxLog::WriteAtLevel(_log, TarvinoxLog::kTrace,
                                  block ? "TQD800I Sending file/sending reply" : ("TQD800I Sending: " + TarvinoxLog::PeerText(text)).c_str());
    }
    std::vector<uint8_t> bytes = LineBytes(text);
    if (command != nullptr) {
        SendReadyCommand(connection, std::move(bytes), command);
    } else {
        _ostrel->SendDataToPeer(connection, std::move(bytes));
    }
}

void FolderLookup::BuildAndSendErrorMessage(ConnectionHandle connection, const char* error,
                                            const char* originalMessage) {
    SendLine(connection, ReplyWeight::ErrorLine(error, originalMessage, _ostrel->RoomForReply(connection)), nullptr);
}

void FolderLookup::SendQuotedError(const MessageSignalData& data, const std::string& error) {
    const std::string quoted = "\"" + error + "\"";
    BuildAndSendErrorMessage(data.Source(), quoted.c_str(), data.Text().c_str());
}

void FolderLookup::BuildObjects(const MultiSetGetWorker::ValueMap& values, ObjectParamContainer& container,
                                bool isSet, bool expand) {
    for (const auto& group : values) {
        // The set is filled where it is kept, and each value copied straight into its pair:
        // a value may be a megabyte.
        ContainerFormatValue& set = container.GetAllContainers()[group.first].emplace_back();
        for (const MultiValueEntry& entry : group.second) {
            // A get's reply holds the last of a name's values in the default format: the
            // earlier ones are not read.
            if (!isSet && IsDefaultFormat(entry.Format())) DropDefaultFormat(set, entry.Name());
            FormatValuePair& pair = set.AddContainer(entry.Name(), entry.Format(), 0);
            if (!isSet) continue;
            const char* value = entry.Value();
            if (value != nullptr) pair.value = value;
            // An object is no value for a parameter: the storage refuses it with its own error.
            if (entry.HoldsObject()) pair.error = kNotAValue;
        }
    }
    if (_storage == nullptr) return;
    if (isSet) {
        _storage->SetObjectsParameters(container);
    } else {
        _storage->GetObjectsParameters(container, expand);
    }
}

void FolderLookup::PopulateReply(MultiSetGetWorker& reply, const ObjectParamContainer& container) const {
    for (const auto& [path, sets] : container.GetAllContainers()) {
        for (const ContainerFormatValue& set : sets) {
            for (const auto& [name, pairs] : set.GetAllContainers()) {
                for (const FormatValuePair& pair : pairs) {
                    reply.AddValue(path.c_str(), path.c_str(), name.c_str(), pair.value.c_str(), Given(pair.format),
                                   Given(pair.error), pair.isFlags);
                }
            }
        }
    }
}

bool FolderLookup::BuildReply(const MultiSetGetWorker& kind, const ObjectParamContainer& container, std::size_t room,
                              std::string& text) const {
    if (container.Overflowed() || room == 0) return false;
    // The room counts the line feed that ends the line.
    const std::size_t limit = room - 1;
    MultiValueLine line(kind.CommandName(), true, false, limit);
    std::vector<MultiValueLine::Entry> entries;
    for (const auto& [path, sets] : container.GetAllContainers()) {
        // A reply's entries are C texts: a path or name cut at a NUL may meet another one
        // the same, so such a container goes through a reply message.
        if (HoldsNul(path)) return BuildReplyMessage(kind, container, limit, text);
        entries.clear();
        for (const ContainerFormatValue& set : sets) {
            for (const auto& [name, pairs] : set.GetAllContainers()) {
                if (HoldsNul(name)) return BuildReplyMessage(kind, container, limit, text);
                for (const FormatValuePair& pair : pairs) {
                    entries.push_back({&name, pair.value.c_str(), Given(pair.format), Given(pair.error), pair.isFlags});
                }
            }
        }
        line.AddGroup(path, entries);
        if (line.Over()) return false;
    }
    std::string written = line.Finish();
    if (line.Over()) return false;
    text = std::move(written);
    return true;
}

bool FolderLookup::BuildReplyMessage(const MultiSetGetWorker& kind, const ObjectParamContainer& container,
                                     std::size_t limit, std::string& line) const {
    const std::unique_ptr<MultiSetGetWorker> reply(kind.Factory());
    PopulateReply(*reply, container);
    return reply->WriteLine(false, limit, line);
}

void FolderLookup::SendReplyLine(ConnectionHandle connection, const std::string& line) {
    SendLine(connection, line, nullptr);
}

bool FolderLookup::SendReply(const MessageSignalData& data, const MultiSetGetWorker& kind,
                             const ObjectParamContainer& container, const IOstrelLibrary::ReplyRoom& room) {
    std::string line;
    if (!BuildReply(kind, container, room.bytes, line)) {
        BudgetLog::Refused(_log, "reply refused", room.refusal);
        SendQuotedError(data, room.refusal);
        return false;
    }
    SendReplyLine(data.Source(), line);
    return true;
}

void FolderLookup::SendMultiValue(ConnectionHandle connection, bool isSet, MultiSetGetWorker& message,
                                  ObjectParamContainer& container) {
    ProcessObjectsIntoWorkerMessage(isSet, message, container.GetContainerNames(), container);
    MachineParser parser;
    BuildAndSendMessage(connection, message, true, parser, nullptr);
}

void FolderLookup::ProcessObjectsIntoWorkerMessage(bool isSet, MultiSetGetWorker& message,
                                                   const std::vector<std::string>& paths,
                                                   ObjectParamContainer& container) const {
    for (const std::string& path : paths) {
        std::vector<ContainerFormatValue>* sets = container.GetContainers(path);
        if (sets != nullptr) ProcessParamFormatValueSets(isSet, message, *sets, path);
    }
}

void FolderLookup::ProcessParamFormatValueSets(bool isSet, MultiSetGetWorker& message,
                                               std::vector<ContainerFormatValue>& sets,
                                               const std::string& path) const {
    for (ContainerFormatValue& set : sets) ProcessFormatStringsForParam(isSet, message, set, set.GetContainerNames(), path);
}

void FolderLookup::ProcessFormatStringsForParam(bool isSet, MultiSetGetWorker& message, ContainerFormatValue& set,
                                                const std::vector<std::string>& names,
                                                const std::string& path) const {
    for (const std::string& name : names) {
        const std::vector<FormatValuePair>* pairs = set.GetContainer(name);
        if (pairs != nullptr && !pairs->empty()) PopulateGetSetValueMessage(isSet, message, *pairs, path, name);
    }
}

void FolderLookup::PopulateGetSetValueMessage(bool isSet, MultiSetGetWorker& message,
                                              const std::vector<FormatValuePair>& pairs, const std::string& path,
                                              const std::string& name) const {
    for (const FormatValuePair& pair : pairs) {
        message.AddValue(path.c_str(), path.c_str(), name.c_str(), isSet ? pair.value.c_str() : nullptr,
                         CommandFormat(pair.format), Given(pair.error), pair.isFlags);
    }
}

}  // namespace Tarvinox
