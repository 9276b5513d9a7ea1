/*
 * Takes one numbered block out of a JSON text: the number has to match before the Base64 data is
 * looked at, and the verdict tells how far the reading got.
 */
#include "GetFileBlock.h"

#include <vector>

#include "Base64.h"
#include "JsonModel.h"
#include "ReplyText.h"
#include "TarvinoxStatus.h"

namespace Tarvinox {

namespace {

const char* const kBlockNumberMember = "/blockno";
const char* const kDataMember = "/data";

}  // namespace

GetFileBlockVerdict ReadGetFileBlock(const std::string& parameters, uint32_t number,
                                     std::string& bytes) {
    bytes.clear();
    const JsonModel model(parameters);
    // Compared as text, so "07" would not match 7.
    if (MemberText(model, kBlockNumberMember) != std::to_string(number)) {
        return GetFileBlockVerdict::kWrongNumber;
    }
    const std::string data = MemberText(model, kDataMember);
    if (data.empty()) return GetFileBlockVerdict::kNoData;

    // Sized from the text, as the decoder asks: no block can write past it.
    std::vector<unsigned char> decoded(3 * (data.size() / 4) + 3);
    unsigned int length = static_cast<unsigned int>(data.size());
    // A size beyond unsigned int is cut by the cast and fails here. Then, as after a failed
    // decode, the verdict is still kData but bytes stays empty.
    if (data.size() == length &&
        Base64Decode(decoded.data(), reinterpret_cast<const unsigned char*>(data.data()),
                     &length) == kTarvinoxSuccess) {
        bytes.assign(decoded.begin(), decoded.begin() + length);
    }
    return GetFileBlockVerdict::kData;
}

}  // namespace Tarvinox
