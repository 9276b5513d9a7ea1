#pragma once

#include <json/value.h>

#include <string>
#include <vector>

#include "MessageForwardInfo.h"
#include "MessageParameter.h"
#include "TarvinoxLoggable.h"

namespace Tarvinox {

/// Base of every protocol message, command or reply. A concrete class names its command
/// word, its parameter-name table (a static, null-terminated array) and its wire form.
/// Command words and parameter names are compared without regard to case.
class Message : public virtual TarvinoxLoggable {
public:
    /// What MessageType() returns.
    enum Type : int { IN_ORDER = 1, FIXED_ORDER = 2, VARARGS_FIXED_ORDER = 3 };

    virtual ~Message();
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;

    /// The command word of the class ("bye").
    virtual const char* CommandName() const = 0;
    /// Stores a value; false (nothing changed) for a name the class does not accept.
    virtual bool SetParameter(const char* name, const char* value) = 0;
    /// The first value of the parameter, or null when it is absent.
    virtual const char* GetParameter(const char* name) const = 0;
    virtual void DeleteParameter(const char* name) = 0;
    /// The parameters that have a value, in listing order.
    virtual std::vector<MessageParameter> GetParameters() const = 0;
    /// Default: the class's table, in table order.
    virtual std::vector<std::string> AllParameterNames() const;
    virtual int MessageType() const = 0;
    /// Default: true when the name equals a table entry, ignoring case.
    virtual bool IsValidParameterName(const char* name) const;
    /// The class's own line text ("@" for a reply, word, blank, JSON); an empty text makes
    /// the builders write the old quoted-word form.
    virtual std::string ToNetworkFormat(bool isCommand) const = 0;
    /// Fills the message from a parameter text (or a whole line). False, with `error` set,
    /// when the text cannot be read; never throws on peer text.
    virtual bool FromNetworkFormat(bool isCommand, const std::string& text, std::string& error) = 0;
    /// A new message to dispatch in place of this one, or null (default).
    virtual Message* Transform();
    /// A new, empty message of the same class.
    virtual Message* NewInstance() const = 0;
    /// Whether `other` may replace this message in a command queue; default false.
    virtual bool CompareStructure(const Message& other) const;
    /// The structure CompareStructure compares, as text: equal for any two messages one of
    /// which may find the other alike, so that a command queue finds the like of a command
    /// by it, however long the queue. Empty (default): none is alike.
    virtual std::string StructureKey() const;

    void SetIsReply(bool isReply) { _isReply = isReply; }
    bool GetIsReply() const { return _isReply; }
    MessageForwardInfo* GetMessageForwardInfo() const { return _forwardInfo; }
    /// Takes ownership of `info` and deletes the previous one.
    void SetMessageForwardInfo(MessageForwardInfo* info);

    /// Same command word (ignoring case) and CompareStructure(other).
    bool Compare(const Message& other) const;
    /// A new message of the same class read back from this one's wire text, with the same
    /// reply flag and no forward info; null when the copy cannot read that text or its
    /// reader refuses it as a received line (LineRefused).
    Message* Clone() const;

    /// Parses the JSON value that starts at the first "{" or "[" of `text` (so a whole
    /// line is accepted too); an empty text gives an empty object. False with `error` set
    /// when there is no such value or it does not parse; never throws.
    static bool ParseJson(const std::string& text, Json::Value& root, std::string& error);

protected:
    /// `parameterNames` is the class's static table (may be null for none).
    explicit Message(const char* const* parameterNames);

    const char* const* _parameterNames;  ///< the class's table, ended by a null entry

private:
    bool _isReply;                     ///< built from a line that began with "@"
    MessageForwardInfo* _forwardInfo;  ///< owned; null when the message is not relayed
};

/// True when `message` holds a value for `name` that is not the placeholder the
/// fixed-order classes start with (the name itself, compared byte for byte).
bool HasValue(const Message& message, const char* name);
bool HasValue(const Message* message, const char* name);

}  // namespace Tarvinox
