// Frames arbitrary bytes as a TCP stream cut into pieces chosen by the input, and checks
// that the lines handed on do not depend on where the stream was cut, that every line
// keeps to the limits, that a datagram of the same bytes is framed without fault, and that
// the leading word the line turns weigh a line by is read from them within its bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "JsonParam.h"
#include "LineCosts.h"
#include "LineRecorder.h"

namespace {

/// Frames `stream` whole, or in pieces of 1 to 64 bytes drawn from `seed`.
std::vector<messagestest::ReceivedLine> Frame(const std::string& stream, bool whole, uint32_t seed) {
    messagestest::LineRecorder recorder;
    std::string pending;
    size_t pos = 0;
    while (pos < stream.size()) {
        seed = seed * 1103515245u + 12345u;
        const size_t piece = whole ? stream.size() : 1 + (seed >> 16) % 64;
        pending += stream.substr(pos, piece);
        pos += piece;
        while (!pending.empty()) {
            Tarvinox::IOstrelSignals::Packet packet;
            packet.connection = &recorder;
            packet.isReliable = true;
            packet.data.assign(pending.begin(), pending.end());
            recorder.ReceiveMessage(packet);
            if (packet.result <= 0 || static_cast<size_t>(packet.result) > pending.size()) abort();
            pending.erase(0, static_cast<size_t>(packet.result));
        }
    }
    for (const messagestest::ReceivedLine& line : recorder.lines) {
        if (line.command.empty() || line.command.size() > Tarvinox::JsonParam::kMaxWordLength) abort();
        if (line.text.size() > Tarvinox::JsonParam::kMaxLineLength) abort();
        if (line.text.find('\0') != std::string::npos) abort();
        if (line.words.empty() || line.words[0] != line.command) abort();
    }
    return recorder.lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint32_t seed = data[0];
    const std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);
    if (Frame(stream, false, seed) != Frame(stream, true, 0)) abort();

    messagestest::LineRecorder datagrams;
    if (datagrams.FeedDatagram(&datagrams, stream) != static_cast<int32_t>(stream.size())) abort();
    if (datagrams.lines.size() > 1 || datagrams.Pending(&datagrams) != nullptr) abort();

    const std::string word = Tarvinox::LineCosts::Word(data + 1, size - 1);
    if (word.size() > Tarvinox::LineCosts::kWordLength || word.find_first_of(" \t\r\n{") != std::string::npos) abort();
    return 0;
}
