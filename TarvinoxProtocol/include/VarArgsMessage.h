#pragma once

#include <cstdint>

#include "FixedOrderMessage.h"

namespace Tarvinox {

/// A fixed-order message that also takes any number of values named "p0", "p1", ... in
/// the order they were added. Its table parameters start absent.
class VarArgsMessage : public FixedOrderMessage {
public:
    /// Adds `value` under the next automatic name; a null value uses up the name without
    /// storing anything.
    void AddAutoParameter(const char* value);

    /// The table's names, then "p0" .. "p<n-1>".
    std::vector<std::string> AllParameterNames() const override;
    /// Table names, and automatic names that already hold a value.
    bool IsValidParameterName(const char* name) const override;
    std::vector<MessageParameter> GetParameters() const override;
    int MessageType() const override { return VARARGS_FIXED_ORDER; }
    /// As the base reader, and members named "p<decimal>" are added as automatic
    /// parameters in ascending number order, so the class reads back what it writes.
    bool FromJson(bool isCommand, const std::string& text, std::string& error) override;

protected:
    explicit VarArgsMessage(const char* const* parameterNames);

private:
    uint64_t _autoCount;  ///< automatic names handed out so far
};

}  // namespace Tarvinox
