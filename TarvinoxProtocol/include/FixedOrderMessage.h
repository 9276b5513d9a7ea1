#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Message.h"

namespace Tarvinox {

/// A message with named parameters from its class's table, one value each. A new message
/// holds every table parameter with its own name as value (the placeholder that means "not
/// given"). Its wire form is the word and a JSON object of string values.
class FixedOrderMessage : public Message {
public:
    bool SetParameter(const char* name, const char* value) override;
    const char* GetParameter(const char* name) const override;
    void DeleteParameter(const char* name) override;
    /// Whether `name` is a table parameter holding its placeholder: never given, or given
    /// its own name, which reads the same. A parameter outside the table (a numbered one of
    /// a message of variable arguments, "p0":"p0" included) has none.
    bool IsPlaceholder(const std::string& name) const;
    /// Table order, names as written in the table, first values only.
    std::vector<MessageParameter> GetParameters() const override;
    int MessageType() const override { return FIXED_ORDER; }
    /// ToJson(isCommand).
    std::string ToNetworkFormat(bool isCommand) const override;
    /// FromJson(isCommand, text, error).
    bool FromNetworkFormat(bool isCommand, const std::string& text, std::string& error) override;

    /// "@" for a reply, the word, a blank and a compact JSON object of the listed
    /// parameters as strings; placeholders are left out.
    virtual std::string ToJson(bool isCommand) const;
    /// Reads a JSON object (a whole line is accepted too) and sets each member whose name
    /// the class accepts; scalars become text, array and object members are skipped.
    /// False for text that is not JSON or whose root is not an object.
    virtual bool FromJson(bool isCommand, const std::string& text, std::string& error);

protected:
    /// Installs the table and sets every parameter to its own name.
    explicit FixedOrderMessage(const char* const* parameterNames);
    /// Installs the table; with `placeholders` false the parameters start absent.
    FixedOrderMessage(const char* const* parameterNames, bool placeholders);

    /// Sets each member of an object root whose value is a scalar without a NUL. The root
    /// must be an object.
    void SetScalarMembers(const Json::Value& root);

    std::map<std::string, MessageParameter> _parameters;  ///< by lower-cased name

private:
    /// The table index of `name` (ignoring case), or -1.
    int TableIndex(const char* name) const;

    /// Bit i: table entry i still holds its placeholder. A placeholder takes no entry in
    /// `_parameters`; entries past the 64th keep theirs there.
    std::uint64_t _placeholders = 0;
};

}  // namespace Tarvinox
