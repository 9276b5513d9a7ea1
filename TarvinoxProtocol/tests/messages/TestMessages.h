#pragma once

// Small message classes built the way the services build theirs, for the tests, fuzz
// targets and benchmark of the message family.

#include <json/value.h>

#include <string>

#include "FixedOrderMessage.h"
#include "InOrderMessage.h"
#include "JsonText.h"
#include "ParameterContainer.h"
#include "VarArgsMessage.h"

namespace messagestest {

using Tarvinox::Message;

/// Word "cmd"; the table lists b before a.
class CmdMessage : public Tarvinox::FixedOrderMessage {
public:
    CmdMessage() : FixedOrderMessage(Names()) {}
    const char* CommandName() const override { return "cmd"; }
    Message* NewInstance() const override { return new CmdMessage(); }
    static const char* const* Names() {
        static const char* const parameterNames[] = {"b", "a", nullptr};
        return parameterNames;
    }
};

/// Word "svc"; one parameter, "service".
class ServiceMessage : public Tarvinox::FixedOrderMessage {
public:
    ServiceMessage() : FixedOrderMessage(Names()) {}
    const char* CommandName() const override { return "svc"; }
    Message* NewInstance() const override { return new ServiceMessage(); }
    static const char* const* Names() {
        static const char* const parameterNames[] = {"service", nullptr};
        return parameterNames;
    }
};

/// Word "get" or "set" with path, value and format: the shape of a typical get/set line.
class PathMessage : public Tarvinox::FixedOrderMessage {
public:
    explicit PathMessage(const char* word = "get") : FixedOrderMessage(Names()), _word(word) {}
    const char* CommandName() const override { return _word; }
    Message* NewInstance() const override { return new PathMessage(_word); }
    static const char* const* Names() {
        static const char* const parameterNames[] = {"path", "value", "format", nullptr};
        return parameterNames;
    }

private:
    const char* _word;
};

/// Word "disco"; parameters in arrival order. No wire form of its own: the old form.
class InOrderTestMessage : public Tarvinox::InOrderMessage {
public:
    InOrderTestMessage() : InOrderMessage(Names()) {}
    const char* CommandName() const override { return "disco"; }
    std::string ToNetworkFormat(bool) const override { return std::string(); }
    bool FromNetworkFormat(bool, const std::string&, std::string& error) override {
        error = "no wire form";
        return false;
    }
    Message* NewInstance() const override { return new InOrderTestMessage(); }
    static const char* const* Names() {
        static const char* const parameterNames[] = {"a", "b", "name1", "value1", "name2", "value2", nullptr};
        return parameterNames;
    }
};

/// Word "alias"; table "name", then automatic values.
class VarArgsTestMessage : public Tarvinox::VarArgsMessage {
public:
    VarArgsTestMessage() : VarArgsMessage(Names()) {}
    const char* CommandName() const override { return "alias"; }
    Message* NewInstance() const override { return new VarArgsTestMessage(); }
    static const char* const* Names() {
        static const char* const parameterNames[] = {"name", nullptr};
        return parameterNames;
    }
};

/// Word "call"; parameter "name" and the free "arguments", both on the wire.
class ContainerTestMessage : public Tarvinox::ParameterContainer {
public:
    ContainerTestMessage() : ParameterContainer(Names()) {}
    const char* CommandName() const override { return "call"; }
    Message* NewInstance() const override { return new ContainerTestMessage(); }
    std::string ToJson(bool isCommand) const override {
        Json::Value root(Json::objectValue);
        if (Tarvinox::HasValue(*this, "name")) root["name"] = GetParameter("name");
        ToNetworkParms(root);
        return std::string(isCommand ? "" : "@") + CommandName() + " " + Tarvinox::JsonText::Compact(root);
    }
    bool FromJson(bool isCommand, const std::string& text, std::string& error) override {
        if (!FixedOrderMessage::FromJson(isCommand, text, error)) return false;
        Json::Value root;
        ParseJson(text, root, error);
        FromNetworkParms(root.get("arguments", Json::Value()));
        return true;
    }
    static const char* const* Names() {
        static const char* const parameterNames[] = {"name", nullptr};
        return parameterNames;
    }
};

/// A class whose own wire text is empty: the builders write the old form.
class OldFormMessage : public CmdMessage {
public:
    std::string ToNetworkFormat(bool) const override { return std::string(); }
    Message* NewInstance() const override { return new OldFormMessage(); }
};

}  // namespace messagestest

Tarvinox::Message* CreateCmdMessage();
Tarvinox::Message* CreateServiceMessage();
Tarvinox::Message* CreatePathMessage();
Tarvinox::Message* CreateInOrderTestMessage();
Tarvinox::Message* CreateVarArgsTestMessage();
Tarvinox::Message* CreateContainerTestMessage();
