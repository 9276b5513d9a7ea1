// Converts arbitrary text as a received JSON-RPC block and as a reply line, and checks
// what a peer may rely on: a text is either answered with one parse error or converted,
// never both, and every reply converts to a JSON-RPC object.
#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "JSONToTarvinoxConverter.h"
#include "JsonText.h"
#include "MultiTestSupport.h"
#include "RecordingTransport.h"
#include "TarvinoxToJSONConverter.h"
#include "TextBlockReceiver.h"

namespace {

void* const kConnection = reinterpret_cast<void*>(0x1);

void MustBeJsonRpc(const std::string& text) {
    Json::Value object;
    std::string error;
    if (!Tarvinox::JsonText::ParseDocument(text, object, error) || !object.isObject() ||
        object["jsonrpc"].asString() != "2.0") {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Tarvinox::TextBlockReceiver info(kConnection, 0);
    multitest::LineSink sink(&info);
    // One transport for the whole run: it owns an event loop, which is costly to make.
    static protocoltest::RecordingTransport transport;
    transport.sent.clear();
    Tarvinox::JSONToTarvinoxConverter(&sink, &transport, true).ParseAndConvertJSONRPC(kConnection, text, &info);

    if (transport.sent.size() > 1 || (!transport.sent.empty() && !sink.lines.empty())) abort();
    for (const auto& sent : transport.sent) {
        if (sent.bytes.empty() || sent.bytes.back() != '\n') abort();
        MustBeJsonRpc(sent.bytes);
    }
    for (const auto& line : sink.lines) {
        if (line.text.empty()) abort();
        MustBeJsonRpc(Tarvinox::TarvinoxToJSONConverter::ParseAndConvert(line.text, &info));
    }
    MustBeJsonRpc(Tarvinox::TarvinoxToJSONConverter::ParseAndConvert(text, &info));
    return 0;
}
