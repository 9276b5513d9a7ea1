// The file group (putfile and getfile of the test file) and the descriptor group (the
// descriptor the device names, fetched and searched for the required paths).
#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>

#include "Base64.h"
#include "ComplianceTest.h"
#include "GetFileBlock.h"
#include "JsonModelCaseInsensitive.h"
#include "ReplyText.h"

namespace Tarvinox {

namespace {

const char* const kTestFilePath = "TarvinoxComplianceTest";
const char* const kDescriptorLocation = "descriptorlocation";
const char* const kBlockPrefix = "block ";
const char* const kEndBlock = "block {}";
const char* const kEndBlockAnswer = "@block {}\n";
const char* const kEndBlockMissing = "\nFAIL getfile end block not received";
const char* const kWriteFailed = "\nFAIL getfile file write failed";

void PauseBeforeBlock() {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

int ComplianceTest::DoFileTests() {
    std::cout << '\n' << "Testing sending files" << '\n' << '\n';
    unsigned int length = kPutFileInVectorLength;
    DoPutFileTest(kTestFilePath, PUTFILE_INVECTOR1, &length);
    std::cout << '\n' << "Testing receiving files" << '\n' << '\n';
    DoGetFileTest(kTestFilePath);
    return 1;
}

int ComplianceTest::DoPutFileTest(const char* path, const unsigned char* data,
                                  unsigned int* length) {
    if (path == nullptr || data == nullptr || length == nullptr || *length == 0) return 0;
    const unsigned int fileLength = *length;
    std::string text(4 * ((static_cast<size_t>(fileLength) + 2) / 3), '\0');
    Base64Encode(reinterpret_cast<unsigned char*>(&text[0]), data, length, 0);
    text.resize(*length);
    ++_testsRun;

    // The Begin announces the file's own size; the report shows the length of the text sent.
    const std::string begin = std::string("putfile {\"path\":\"") + path +
                              "\",\"state\":\"begin\",\"blocksize\":1024,\"length\":" +
                              std::to_string(fileLength) + "}\n";
    const std::string block = "block {\"blockno\":\"1\",\"data\":\"" + text + "\"}\n";
    const std::string end = std::string("putfile {\"path\":\"") + path + "\",\"state\":\"end\"}\n";
    std::string verdict;
    int result = 0;
    if (!PutFileStep(begin, "putfile")) {
        verdict = "FAIL putfile state=begin command failed";
    } else if (!PutFileStep(block, "block")) {
        verdict = "FAIL block command failed";
    } else if (!PutFileStep(end, "putfile")) {
        verdict = "FAIL putfile state=end command failed";
    } else {
        verdict = "PASS putfile command succeeded";
        ++_testsPassed;
        result = 1;
    }
    Record(verdict + " for path: " + path + " length: " + std::to_string(*length));
    return result;
}

bool ComplianceTest::PutFileStep(const std::string& request, const char* command) {
    return GetPathRequestResponse(request, command) && !ReplyHoldsError(_reply);
}

int ComplianceTest::DoGetFileTest(const char* path) {
    if (path == nullptr) return 0;
    ++_testsRun;
    std::string collected;
    int result = 0;
    NoFollowFile file;
    if (!GetPathRequestResponse(std::string("getfile {\"path\":\"") + path +
                                    "\",\"state\":\"begin\",\"blocksize\":1024}\n",
                                "getfile")) {
        collected = "FAIL getfile state=begin command failed";
    } else {
        // A link placed where the file goes is never written through.
        if (!file.Open(g_cComplianceTestGetFile, O_TRUNC, 0666)) {
            collected = "FAIL file creation failed";
        } else {
            PauseBeforeBlock();
            if (!GetTarvinoxMessage(_blockMessage)) {
                collected = kEndBlockMissing;
            } else {
                result = 1;
                collected = ReceiveBlocks(file);
                // The file holds what came only once it is closed whole.
                if (!file.Close() && collected.empty()) collected = kWriteFailed;
                // However the blocks ended, the transfer is closed on the device.
                SendResponse(kEndBlockAnswer);
                SendRequest(std::string("getfile {\"path\":\"") + path +
                            "\",\"state\":\"end\"}\n");
                if (collected.empty()) {
                    collected = "PASS getfile command succeeded";
                    ++_testsPassed;
                }
            }
        }
    }
    Record(collected + " for path: " + path);
    return result;
}

std::string ComplianceTest::ReceiveBlocks(NoFollowFile& file) {
    uint64_t total = 0;
    for (uint32_t number = 1;; ++number) {
        // The empty block ends the transfer wherever it comes, first message included.
        if (StartsWith(_blockMessage, kEndBlock)) return std::string();
        if (!StartsWith(_blockMessage, kBlockPrefix)) return kEndBlockMissing;
        std::string parameters = _blockMessage;
        RemovePrefix(parameters, std::char_traits<char>::length(kBlockPrefix));
        std::string bytes;
        switch (ReadGetFileBlock(parameters, number, bytes)) {
        case GetFileBlockVerdict::kWrongNumber:
            return "\nFAIL Invalid block number (" + std::to_string(number) + ") received";
        case GetFileBlockVerdict::kNoData:
            return "\nFAIL Invalid (zero) length of data in block message";
        case GetFileBlockVerdict::kData:
            break;
        }
        // A device that sends blocks for ever would fill the disk.
        total += bytes.size();
        if (total > _getFileLimit) {
            return "\nFAIL getfile larger than " + std::to_string(_getFileLimit) + " bytes";
        }
        if (!file.Write(bytes)) return kWriteFailed;
        SendResponse("@block {\"blockno\":\"" + std::to_string(number) + "\"}\n");
        PauseBeforeBlock();
        if (!GetTarvinoxMessage(_blockMessage)) return kEndBlockMissing;
    }
}

int ComplianceTest::DoDescriptorTests() {
    std::cout << '\n' << "Testing descriptor file location, retrieval and inspection" << '\n'
              << '\n';
    if (!DoGetTest(g_cDescriptorDevicePath, kDescriptorLocation)) return 0;
    const std::string location = _value;
    if (!DoGetFileTest(location.c_str())) return 0;

    std::ifstream received(g_cComplianceTestGetFile, std::ios::in | std::ios::binary);
    if (!received.is_open()) {
        std::cout << '\n' << "ERROR Unable to open received descriptor file" << '\n';
        return 0;
    }
    const std::string text((std::istreambuf_iterator<char>(received)),
                           std::istreambuf_iterator<char>());
    received.close();
    if (!InspectDescriptor(text)) {
        std::cout << '\n' << "ERROR Descriptor file failed to parse";
        return 0;
    }
    return 1;
}

bool ComplianceTest::InspectDescriptor(const std::string& text) {
    try {
        const JsonModelCaseInsensitive model(text);
        // Text that is no JSON leaves an empty model, whose lookups fail one by one; a
        // document of another shape than an object is no descriptor at all.
        const Json::Value& root = model.valueForPath("/");
        if (!root.isObject() && !root.isNull()) return false;
        // The model is lower-cased as it is read, so are the paths it lists.
        const std::vector<std::string> paths = model.GetChildren("/");
        for (const std::string& required : g_RequiredPaths) FindParameter(paths, required);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void ComplianceTest::FindParameter(const std::vector<std::string>& paths,
                                   const std::string& path) {
    ++_testsRun;
    const bool found = std::find(paths.begin(), paths.end(), path) != paths.end();
    if (found) ++_testsPassed;
    Record((found ? "PASS " : "FAIL ") + path + (found ? " found" : " not found"));
}

}  // namespace Tarvinox
