// Reads arbitrary text as the parameters of a file-transfer word or of "block", as a
// command or a reply, and checks what a reader may rely on: a refusal always says why,
// and what was read is written to a line that reads back and is written the same again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "BlockTransfer.h"
#include "DelFile.h"
#include "FirmwareUpdateMode.h"
#include "FreeSpace.h"
#include "GetFile.h"
#include "ListFiles.h"
#include "MKDIR.h"
#include "PutFile.h"
#include "RMDIR.h"
#include "cancelPutFile.h"

namespace {

using Tarvinox::Message;

typedef Message* (*Factory)();

const Factory kFactories[] = {
    CreatePutFile, CreateGetFile, CreateCancelPutFile, CreateDeleteFile,         CreateListFiles,
    CreateFreeSpace, CreateMKDIR, CreateRMDIR,    CreateFirmwareUpdateMode, CreateBlockTransfer,
};
const size_t kFactoryCount = sizeof(kFactories) / sizeof(kFactories[0]);

void Check(Factory factory, bool isCommand, const std::string& text) {
    const std::unique_ptr<Message> message(factory());
    std::string error;
    if (!message->FromNetworkFormat(isCommand, text, error)) {
        if (error.empty()) abort();
        return;
    }
    const std::string line = message->ToNetworkFormat(isCommand);
    const std::string prefix = (isCommand ? "" : "@") + std::string(message->CommandName()) + ' ';
    if (line.compare(0, prefix.size(), prefix) != 0) abort();
    const std::unique_ptr<Message> back(factory());
    if (!back->FromNetworkFormat(isCommand, line.substr(prefix.size()), error)) abort();
    if (back->ToNetworkFormat(isCommand) != line) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks the word and the direction, the rest is the parameter text.
    if (size == 0) return 0;
    const Factory factory = kFactories[(data[0] >> 1) % kFactoryCount];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    Check(factory, (data[0] & 1) == 0, text);
    return 0;
}
