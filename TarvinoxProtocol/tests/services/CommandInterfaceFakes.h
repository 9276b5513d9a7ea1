#pragma once

// The program's side of the command interface for the tests: interfaces that record their
// calls (and may throw), key rules, and an executor that records its requests.

#include <boost/exception/exception.hpp>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "ICommandInterface.h"
#include "IExecCommand.h"
#include "IInterfaceKeyProvider.h"

namespace commandinterfacetest {

/// Keys of the lower-cased name and the version: names in any case and each version
/// address their own interface.
class NameVersionKeys : public Tarvinox::IInterfaceKeyProvider {
public:
    std::string Key(const char* name, const char* version) const override {
        std::string key;
        for (const char* c = name; *c != '\0'; ++c)
            key += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
        return key + "/" + version;
    }
};

/// One key for every pair, as the programs of this system do.
class OneKey : public Tarvinox::IInterfaceKeyProvider {
public:
    std::string Key(const char*, const char*) const override { return std::string(); }
};

/// An interface that records the values of each call. `thrown` picks what a call throws:
/// nothing, a std::runtime_error, a boost exception without what(), or an int.
class RecordingInterface : public Tarvinox::ICommandInterface {
public:
    enum class Throws { Nothing, Std, Boost, Other };
    struct BoostOnly : virtual boost::exception {};

    RecordingInterface(std::string name, std::string version) : name(std::move(name)), version(std::move(version)) {}

    std::string Name() override { return name; }
    std::string Version() override { return version; }
    bool ExecuteCommand(const std::vector<Tarvinox::MessageParameter>& parameters) override {
        std::vector<std::string> values;
        for (const Tarvinox::MessageParameter& parameter : parameters) {
            values.push_back(parameter.ParameterName() + "=" + parameter.ParameterValue(0));
        }
        calls.push_back(values);
        switch (thrown) {
            case Throws::Std:
                throw std::runtime_error("boom");
            case Throws::Boost:
                throw BoostOnly();
            case Throws::Other:
                throw 7;
            case Throws::Nothing:
                break;
        }
        return true;
    }

    std::string name;
    std::string version;
    Throws thrown = Throws::Nothing;
    std::vector<std::vector<std::string>> calls;  ///< per call: "p0=value", ...
};

/// An executor that records each request and answers as told.
class RecordingExec : public Tarvinox::IExecCommand {
public:
    struct Request {
        bool named;
        std::string path;  ///< "(null)" for none
        std::string command;
        std::vector<std::string> ordered;
        std::map<std::string, std::string> namedArguments;
    };

    bool Execute(const char* path, const std::string& command, const std::vector<std::string>& arguments,
                 std::string& reply) override {
        requests.push_back(Request{false, path != nullptr ? path : "(null)", command, arguments, {}});
        reply = answer;
        return result;
    }
    bool Execute(const char* path, const std::string& command, const std::map<std::string, std::string>& arguments,
                 std::string& reply) override {
        requests.push_back(Request{true, path != nullptr ? path : "(null)", command, {}, arguments});
        reply = answer;
        return result;
    }

    bool result = true;
    std::string answer;
    std::vector<Request> requests;
};

}  // namespace commandinterfacetest
