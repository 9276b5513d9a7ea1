/*
 * Gives each discovery question one constant string and holds no state, so the order and number of
 * calls never change an answer. A test can compare text built from these answers with literals it
 * writes out itself.
 */
#pragma once

#include <string>

#include "IDiscoInfo.h"

namespace discoverytest {

/// Fixed answers of a program's discovery information.
class TestDiscoInfo : public Tarvinox::IDiscoInfo {
public:
    std::string ClassName() const override { return "testclass"; }
    std::string InstanceName() override { return "dev1"; }
    std::string Node() const override { return "500"; }
    std::string DeviceState() const override { return "Running"; }
    std::string GUID() const override { return "0123456789abcdef0123456789abcdef"; }
    std::string FirmwareVersion() const override { return "1.2.3"; }
    std::string ProtocolVersion() const override { return "1.0"; }
    std::string ReplyPort() const override { return "4197"; }
};

}  // namespace discoverytest
