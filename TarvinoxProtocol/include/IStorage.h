#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ConnectionHandle.h"
#include "IStorageEvents.h"
#include "MessageParameter.h"

namespace Tarvinox {

class ObjectParamContainer;
namespace Descriptor {
class Object;
}

/// The device's parameters as the services reach them: single values, attributes,
/// descriptors and whole object containers by '/'-separated path, plus the sync data and
/// log history of the block and subscription services. Programs call it by slot, so the
/// order of the operations is fixed. Every call comes from the library's event thread.
class IStorage {
public:
    /// VerifyPath results.
    static constexpr int kPathFound = 0;     ///< a value can be read at the path
    static constexpr int kPathNotFound = 2;  ///< missing, write-only or not open to peers

    /// Writes the whole parameter document; returns `out`.
    virtual std::ostream& Stream(std::ostream& out) = 0;
    /// The value at `path` as text into `value`; false, with `value` unchanged, when the
    /// path cannot be read. `context` is the asking connection, or kNoConnection.
    virtual bool GetValueForPath(const char* path, const char* format, std::string& value,
                                 void* context) = 0;
    /// Writes `value` (null: the empty text) at `path`; with `checkReadOnly` a read-only
    /// parameter refuses. False, logged, when refused. Every accepted write of a
    /// parameter notifies the observer unless its access holds "nsub".
    virtual bool SetValueForPath(const char* path, const char* format, const char* value,
                                 bool checkReadOnly) = 0;
    /// Adds (or resets) element `index` below `path` from its prototype; false when it
    /// cannot. `path` is not changed.
    virtual bool AddPath(std::string& path, int index) = 0;
    /// The one observer of accepted writes; a later call replaces it, null silences it.
    virtual void SetStorageEventHandler(IStorageEvents* handler) = 0;
    /// Reads every pair of `container`, filling its value or the error "Path not found.".
    /// `expand` first replaces each named object by the parameters below it; without it
    /// only "/channel 1" and "/channel 2" of the root become their "gain" and "mute".
    virtual void GetObjectsParameters(ObjectParamContainer& container, bool expand) = 0;
    /// Writes every pair of `container` with the read-only check, then reads it back; a
    /// refused write gets the error "Path not found." and ends its name's pairs.
    virtual void SetObjectsParameters(ObjectParamContainer& container) = 0;
    /// Appends the name and value of each attribute (string member) of `path`; false
    /// when there is none or a read fails.
    virtual bool GetAttrForPath(const std::string& path, std::list<MessageParameter>& out) = 0;
    /// Appends the sync data to `out`; `size` and `total` become the length of `out`.
    virtual bool GetSyncData(const char* path, std::vector<unsigned char>& out,
                             unsigned int& size, unsigned int& total) = 0;
    /// Keeps `data` as the sync data; false, keeping the old, when `size` differs from
    /// its length.
    virtual bool PutSyncData(const char* path, const std::vector<unsigned char>& data,
                             unsigned int size) = 0;
    /// The block size granted for a requested one.
    virtual unsigned int GetBlockSize(unsigned int requested) = 0;
    /// kPathFound or kPathNotFound for a path a peer names.
    virtual int VerifyPath(const char* path, unsigned int) = 0;
    /// A new descriptor tree read from the node at `path`, owned by the caller; null
    /// when the path names nothing or its node is no valid descriptor.
    virtual Descriptor::Object* GetDescriptorForPath(const char* path, unsigned int) = 0;
    /// Keeps one log row.
    virtual void StoreLogRow(uint64_t seqno, uint64_t eventid, long time,
                             const std::vector<std::string>& params) = 0;
    /// Replays log rows to `connection` through the subscription service: for a negative
    /// `start` the last |start| rows, for a positive one the rows from that number on.
    virtual void SendLogHistory(ConnectionHandle connection, int64_t start, uint64_t priority) = 0;
    /// The sync data as it is now, one text that never changes: every send of it holds
    /// this one copy, and a later PutSyncData makes a new one instead of changing it.
    virtual std::shared_ptr<const std::string> SharedSyncData(const char* path) = 0;
    /// The length GetValueForPath's value at `path` would have, in `size`; false where
    /// that read is false. For weighing an answer before its values are read: a storage
    /// that can tell the length without reading the value says so here; this one reads it.
    virtual bool GetValueSize(const char* path, const char* format, std::size_t& size, void* context) {
        std::string value;
        if (!GetValueForPath(path, format, value, context)) return false;
        size = value.size();
        return true;
    }

    /// Calls `each` with the name of every member the descriptor of the node at `path`
    /// (GetDescriptorForPath) lists as one of the model's own objects and parameters, until
    /// `each` returns false; without building the descriptor, so that a listing is weighed
    /// before it is built. False when the path names nothing.
    virtual bool ListMembers(const char* path, const std::function<bool(const std::string& name)>& each) = 0;

protected:
    /// A storage is destroyed through its own type.
    ~IStorage() = default;
};

}  // namespace Tarvinox
