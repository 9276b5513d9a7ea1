// Reads arbitrary text as the argument of "list" and checks what the list router relies
// on: a refusal always says why; a request read names a non-empty listing and is written
// back exactly as read, and a copy reads the same listing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ListCommand.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Tarvinox::ListCommand request;
    std::string error;
    if (!request.FromNetworkFormat(true, text, error)) {
        if (error.empty() || !request.GetJson().empty()) std::abort();
        return 0;
    }
    const char* command = request.GetParameter(Tarvinox::ListCommand::kCommand);
    if (command == nullptr || *command == '\0') std::abort();
    if (request.ToNetworkFormat(true) != text || request.ToNetworkFormat(false) != text) std::abort();
    std::unique_ptr<Tarvinox::Message> copy(request.Clone());
    if (!copy || std::strcmp(copy->GetParameter(Tarvinox::ListCommand::kCommand), command) != 0) std::abort();
    return 0;
}
