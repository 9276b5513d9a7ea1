#pragma once

// The memory file system for the file transfer tests: it also lists the files it holds,
// answers a free space to choose, and records every transfer result it is told of.

#include <cstdint>
#include <string>
#include <vector>

#include "MemoryFileSystem.h"

namespace servicestest {

class TransferFileSystem : public MemoryFileSystem {
public:
    /// Freespace's answer for every path.
    uint64_t freeSpace = 1000;
    /// Every result, in order: "put SEND SUCCESS ERROR", "device DEVICE SUCCESS ERROR" or
    /// "get SEND SUCCESS ERROR" (flags 0 or 1, "-" for a null text).
    std::vector<std::string> results;

    /// The file's contents as text; empty for a file that is not there.
    std::string Text(const std::string& path) const {
        const auto found = files.find(path);
        return found == files.end() ? std::string() : std::string(found->second.begin(), found->second.end());
    }

    uint64_t Freespace(const char* path) override {
        MemoryFileSystem::Freespace(path);
        return freeSpace;
    }
    bool GetListFiles(const char* path, std::vector<ListFilesItem>& out) override {
        MemoryFileSystem::GetListFiles(path, out);
        out.clear();
        const auto found = files.find(path);
        if (found == files.end()) return false;
        ListFilesItem item;
        item.name = path;
        item.size = found->second.size();
        out.push_back(item);
        return true;
    }
    void PutFileResult(Tarvinox::ConnectionHandle, bool isSend, bool isSuccess, const char* error) override {
        results.push_back("put " + Flags(isSend, isSuccess) + " " + TextOf(error));
    }
    void PutFileResult(Tarvinox::ConnectionHandle, const char* device, bool, bool isSuccess,
                       const char* error) override {
        results.push_back("device " + TextOf(device) + " " + (isSuccess ? "1" : "0") + " " + TextOf(error));
    }
    void GetFileResult(Tarvinox::ConnectionHandle, bool isSend, bool isSuccess, const char* error) override {
        results.push_back("get " + Flags(isSend, isSuccess) + " " + TextOf(error));
    }

private:
    static std::string Flags(bool a, bool b) { return std::string(a ? "1" : "0") + " " + (b ? "1" : "0"); }
    static std::string TextOf(const char* text) { return text != nullptr ? text : "-"; }
};

}  // namespace servicestest
