#pragma once

#include <vector>

#include "Message.h"

namespace Tarvinox {

/// A message whose parameters keep their arrival order, duplicates included. Names are
/// stored lower-cased. The concrete class gives the wire form.
class InOrderMessage : public Message {
public:
    /// Appends (lower-cased name, value); false for a name outside the table. The value
    /// must not be null.
    bool SetParameter(const char* name, const char* value) override;
    /// The value of the last parameter of that name, or null.
    const char* GetParameter(const char* name) const override;
    /// Removes the first parameter of that name.
    void DeleteParameter(const char* name) override;
    std::vector<MessageParameter> GetParameters() const override { return _parameters; }
    int MessageType() const override { return IN_ORDER; }

protected:
    explicit InOrderMessage(const char* const* parameterNames);

    std::vector<MessageParameter> _parameters;  ///< in insertion order
};

}  // namespace Tarvinox
