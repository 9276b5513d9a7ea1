// Bus peers send the texts of updateConfig and get, and the stored document comes from
// disk: every text goes through ConfigDocument::parseRequest and ConfigDocument::parse, and
// a parsed value through the helpers that take a document apart. None of them may throw or
// crash on any input.

#include <cstddef>
#include <cstdint>
#include <string>

#include "ConfigDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Json::Value document;
    std::string errors;
    ConfigDocument::parseRequest(text, document, errors);
    if (!ConfigDocument::parse(text, document, errors)) return 0;
    ConfigDocument::version(document);
    for (const ConfigDocument::SinkEntry& entry : ConfigDocument::sinkEntries(document))
        ConfigDocument::sinkData(document, entry.name);
    ConfigDocument::sinkData(document, "network");
    if (Json::Value* slot = ConfigDocument::sinkDataSlot(document, "test")) *slot = "x";
    ConfigDocument::styledText(document);
    return 0;
}
