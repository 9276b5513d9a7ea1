#pragma once

// A file system in memory for the tests of the block services: files by path, handles of
// Create and Open with their own position, a block-size grant to choose, failures and
// exceptions on demand, and a count of every call.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "IFileSystem.h"

namespace servicestest {

class MemoryFileSystem : public Tarvinox::IFileSystem {
public:
    /// What Read and Append do.
    enum class Outcome { Work, Fail, Throw };

    /// The contents of every file by path.
    std::map<std::string, std::vector<uint8_t>> files;
    /// GetBlockSizeFile's answer: the request itself when 0.
    uint32_t grant = 0;
    Outcome read = Outcome::Work;
    Outcome append = Outcome::Work;
    /// Close forgets the handle either way; with Fail it answers false, as a full disk
    /// makes a close fail.
    Outcome close = Outcome::Work;
    uint32_t verifyResult = 0;
    /// Every call of an IFileSystem operation.
    int calls = 0;

    /// A file with `bytes`, open for reading.
    FileHandle OpenWith(const std::string& path, const std::vector<uint8_t>& bytes) {
        files[path] = bytes;
        return Open(path.c_str());
    }

    FileHandle Create(const char* path, bool) override {
        ++calls;
        files[path].clear();
        return Handle(path);
    }
    FileHandle Open(const char* path) override {
        ++calls;
        return files.count(path) != 0 ? Handle(path) : kNoFile;
    }
    bool Close(FileHandle file) override {
        ++calls;
        const bool known = _open.erase(file) == 1;
        if (close == Outcome::Throw) throw std::runtime_error("close");
        return known && close == Outcome::Work;
    }
    bool Delete(const char* path) override {
        ++calls;
        return files.erase(path) == 1;
    }
    bool Append(FileHandle file, const std::vector<uint8_t>& bytes) override {
        ++calls;
        if (append == Outcome::Throw) throw std::runtime_error("append");
        if (append == Outcome::Fail || _open.count(file) == 0) return false;
        std::vector<uint8_t>& contents = files[_open[file]->path];
        contents.insert(contents.end(), bytes.begin(), bytes.end());
        return true;
    }
    bool Read(FileHandle file, uint32_t count, std::vector<uint8_t>& out) override {
        ++calls;
        out.clear();
        if (read == Outcome::Throw) throw std::runtime_error("read");
        if (read == Outcome::Fail || _open.count(file) == 0) return false;
        OpenFile& open = *_open[file];
        const std::vector<uint8_t>& contents = files[open.path];
        const size_t size = std::min<size_t>(count, contents.size() - std::min(open.position, contents.size()));
        out.assign(contents.begin() + open.position, contents.begin() + open.position + size);
        open.position += size;
        return true;
    }
    bool MKDIR(const char*) override {
        ++calls;
        return false;
    }
    bool RMDIR(const char*) override {
        ++calls;
        return false;
    }
    uint64_t Freespace(const char*) override {
        ++calls;
        return 0;
    }
    bool GetListFiles(const char*, std::vector<ListFilesItem>&) override {
        ++calls;
        return false;
    }
    uint32_t GetBlockSizeFile(bool, uint32_t requested) override {
        ++calls;
        return grant != 0 ? grant : requested;
    }
    uint32_t VerifyPutFile(const char*, uint32_t) override {
        ++calls;
        return verifyResult;
    }
    void PutFileResult(Tarvinox::ConnectionHandle, bool, bool, const char*) override { ++calls; }
    void PutFileResult(Tarvinox::ConnectionHandle, const char*, bool, bool, const char*) override { ++calls; }
    void GetFileResult(Tarvinox::ConnectionHandle, bool, bool, const char*) override { ++calls; }

private:
    struct OpenFile {
        std::string path;
        size_t position = 0;
    };

    FileHandle Handle(const char* path) {
        auto open = std::make_unique<OpenFile>();
        open->path = path;
        FileHandle handle = open.get();
        _open[handle] = std::move(open);
        return handle;
    }

    std::map<FileHandle, std::unique_ptr<OpenFile>> _open;
};

}  // namespace servicestest
