#pragma once

#include <cstdint>
#include <vector>

#include "ConnectionHandle.h"
#include "IServiceBase.h"

namespace Tarvinox {

class ObjectParamContainer;

/// What a program may ask of the parameter access service: the words it sends to a peer.
/// Texts are null-terminated; what must not be null is checked by assertion.
class IFolderModificationService : public IServiceBase {
public:
    /// The "type" of an "add": attribute, parameter, sensor or object.
    enum VALUE_TYPE { ATTRIBUTE = 0, PARAMETER = 1, SENSOR = 2, OBJECT = 3 };

    /// Sends "add" with the type's word, "path", "value", and "format" when given.
    /// REQUIRES: path and value not null, type 0 to 3.
    virtual void AddValue(ConnectionHandle connection, VALUE_TYPE type, const char* path, const char* value,
                          const char* format) = 0;
    /// Sends "remove" with "path". REQUIRES: path not null.
    virtual void RemoveValue(ConnectionHandle connection, const char* path) = 0;
    /// Sends "get" for the parameter at `path`. REQUIRES: path not null.
    virtual void SendGetValue(ConnectionHandle connection, const char* path, bool replaceable,
                              const char* format) = 0;
    /// Sends "set" of `value` for the parameter at `path`. REQUIRES: path and value not null.
    virtual void SendSetValue(ConnectionHandle connection, const char* path, const char* value, bool replaceable,
                              const char* format) = 0;
    /// Sends "set" for every pair of the container.
    virtual void SendMultiSetValue(ConnectionHandle connection, ObjectParamContainer& container,
                                   bool replaceable) = 0;
    /// Sends "get" for every pair of the container, without values.
    virtual void SendMultiGetValue(ConnectionHandle connection, ObjectParamContainer& container,
                                   bool replaceable) = 0;
    /// Sends the text as a text block. REQUIRES: text not null.
    virtual void SendRawText(ConnectionHandle connection, const char* text) = 0;
    /// Sends the bytes as a binary block.
    virtual void SendRawBinary(ConnectionHandle connection, const std::vector<uint8_t>& bytes) = 0;

protected:
    ~IFolderModificationService() = default;
};

}  // namespace Tarvinox
