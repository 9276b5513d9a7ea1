#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ChildLists.h"
#include "ContainerFormatValue.h"
#include "FormatValuePair.h"
#include "IStorage.h"
#include "JsonModelCaseInsensitive.h"
#include "TarvinoxLoggable.h"

namespace Tarvinox {

class ITarvinoxDriver;

/// The library's storage: the parameters live in a case-insensitive JSON model, so paths
/// match however their letters are cased. The model's refusals become false results,
/// "Path not found." errors and log lines; no exception leaves for any path, value or
/// definition. Composite operations go through the storage's own virtual slots, so a
/// derived storage that overrides GetValueForPath or SetValueForPath changes them too.
///
/// Paths that peers send (container pairs, VerifyPath) never reach a member whose name
/// begins with '.': those are the model's own access, default and prototype records.
class JSONStorage : public IStorage, public TarvinoxLoggable {
public:
    /// Keeps `driver` (not owned; only its subscription service is used) and builds the
    /// model from `definition`, accepted as it is even when it does not parse.
    JSONStorage(ITarvinoxDriver* driver, const std::string& definition);
    virtual ~JSONStorage();
    JSONStorage(const JSONStorage&) = delete;
    JSONStorage& operator=(const JSONStorage&) = delete;

    std::ostream& Stream(std::ostream& out) override;
    bool GetValueForPath(const char* path, const char* format, std::string& value,
                         void* context) override;
    bool SetValueForPath(const char* path, const char* format, const char* value,
                         bool checkReadOnly) override;
    bool AddPath(std::string& path, int index) override;
    void SetStorageEventHandler(IStorageEvents* handler) override;
    void GetObjectsParameters(ObjectParamContainer& container, bool expand) override;
    void SetObjectsParameters(ObjectParamContainer& container) override;
    bool GetAttrForPath(const std::string& path, std::list<MessageParameter>& out) override;
    bool GetSyncData(const char* path, std::vector<unsigned char>& out, unsigned int& size,
                     unsigned int& total) override;
    /// The bytes up to the first zero byte become a new text, charged to the device's
    /// budget while it is kept or sent; false, logged, keeping the old, when the budget
    /// has no room for it.
    bool PutSyncData(const char* path, const std::vector<unsigned char>& data,
                     unsigned int size) override;
    unsigned int GetBlockSize(unsigned int requested) override;
    int VerifyPath(const char* path, unsigned int) override;
    Descriptor::Object* GetDescriptorForPath(const char* path, unsigned int) override;
    /// The members of the node, in the model's order; what a descriptor document in the
    /// node says of other members is not listed.
    bool ListMembers(const char* path, const std::function<bool(const std::string& name)>& each) override;
    void StoreLogRow(uint64_t seqno, uint64_t eventid, long time,
                     const std::vector<std::string>& params) override;
    /// Placeholder rows, as the storage keeps no log: none for 0; for a negative start
    /// min(|start|, kMaxHistoryRows) rows numbered from 1000 ("tail", "command", event
    /// 2); for a positive one three rows numbered from `start` ("start with",
    /// "seqno=mark", event 3). Nothing is sent while the driver has no subscription
    /// service.
    void SendLogHistory(ConnectionHandle connection, int64_t start, uint64_t priority) override;
    std::shared_ptr<const std::string> SharedSyncData(const char* path) override;
    /// The model's length of the value, told without copying it.
    bool GetValueSize(const char* path, const char* format, std::size_t& size, void* context) override;

    /// Replaces the model by one built from `text` and gives it the current observer.
    /// Member names match in any letter case, as in every model of the storage, while the
    /// values keep the letters the text gives them (a recalled preset gives back what was
    /// stored). False, keeping the old model, when the text is not one JSON object or its
    /// model would take more than ModelText::kMaxBytes; the text is weighed before it is
    /// parsed, and parsed once. Pointers to this storage stay valid; values and paths are
    /// those of the new text.
    virtual bool ReplaceModel(std::string text);
    /// Whether ReplaceModel would take `text`: what a preset must hold to be recalled.
    static bool IsModelText(std::string text);

    /// Most rows SendLogHistory sends for one request.
    static constexpr uint64_t kMaxHistoryRows = 1000;
    /// The error of a pair that could not be read or written.
    static const char* const kPathNotFoundError;  ///< "Path not found."

protected:
    /// For derived storages that make their own model: no driver, no model. Until
    /// _model is set every read and write fails.
    JSONStorage();

    /// Writes (when `set`) and reads each pair of one full path. A refused write marks
    /// its pair and leaves the rest of the name's pairs untouched.
    void ProcessValues(std::vector<FormatValuePair>& pairs, const std::string& path, bool set);
    /// ProcessValues for every name of every set of one object path.
    void ProcessParameters(std::vector<ContainerFormatValue>& sets, const std::string& objectPath,
                           bool set);
    /// Counts the length of every value a read of the container would bring in against
    /// its bound (GetValueSize); false, the container overflowed, when they do not fit.
    bool WeighValues(ObjectParamContainer& container);
    /// One pass over the object paths present at its start: replace objects by their
    /// parameters, or read (never write) every pair.
    void ReplaceOrProcessParms(ObjectParamContainer& container, bool expand, bool replace);
    /// Adds to `container` the parameters that the names of `sets` stand for.
    void ReplaceObjectWithParameters(const std::vector<ContainerFormatValue>& sets,
                                     const std::string& objectPath,
                                     ObjectParamContainer& container, bool expand);

    /// The model's value at `path`; false when there is no model or no such path.
    bool ReadModelValue(const char* path, std::string& value) const;
    /// Writes `value` at `path`; false, with nothing changed, when there is no model or
    /// the model refuses it (the model logs why).
    bool WriteModelValue(const char* path, const char* format, const std::string& value, bool checkReadOnly);

private:
    /// The model ReplaceModel puts in place for `text`, or null when it refuses the text.
    static std::shared_ptr<JsonModelCaseInsensitive> BuildModel(std::string text);
    /// Gives the current model a callable that forwards to _events.
    void InstallObserver();
    /// Adds to `descriptor` of the model's node at `path` the node's name (its last piece)
    /// and its objects and parameters (`members`), by name, that a descriptor document in
    /// it does not list.
    static void AddModelMembers(const ChildLists& members, const std::string& path, Descriptor::Object& descriptor);

    /// Bytes of the last PutSyncData, up to its first zero byte; never null, never changed.
    std::shared_ptr<const std::string> _syncData;

protected:
    ITarvinoxDriver* _driver;                          ///< not owned; may be null
    std::shared_ptr<JsonModelCaseInsensitive> _model;  ///< may be null in a derived storage

private:
    IStorageEvents* _events;  ///< the observer of SetStorageEventHandler, or null
};

}  // namespace Tarvinox
