#pragma once

namespace Tarvinox {

/// Observer of accepted parameter writes. The parameter model calls it synchronously,
/// after the value is stored, for every write that notifies (see JsonModel::set).
class IStorageEvents {
public:
    /// `path` as the writer gave it (lower case through a case-insensitive model);
    /// `format` may be null, which means "Default"; `value` is the stored text; the model
    /// always passes true for `flag`.
    virtual void OnValueChanged(const char* path, const char* format, const char* value,
                                bool flag) = 0;

protected:
    /// Observers are owned and destroyed through their own type.
    ~IStorageEvents() = default;
};

}  // namespace Tarvinox
