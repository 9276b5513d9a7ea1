#pragma once

#include <cstdint>
#include <string>

namespace Tarvinox {

/// What one block message of a getfile transfer held.
enum class GetFileBlockVerdict {
    kData,         ///< the expected number and a non-empty data text
    kWrongNumber,  ///< "blockno" missing or not the expected number
    kNoData,       ///< "data" missing, empty or not a text
};

/// Reads the JSON parameters of a "block" message that should carry block `number`.
/// Members are found in lower case only; one that is missing or neither a text nor an
/// integer reads as empty. On kData, `bytes` receives the Base64 data decoded (nothing
/// when the text is not Base64). Never throws for any text.
GetFileBlockVerdict ReadGetFileBlock(const std::string& parameters, uint32_t number,
                                     std::string& bytes);

}  // namespace Tarvinox
