#include "ShownValue.h"

#include "ConnectionHandle.h"
#include "ModelPath.h"

namespace Tarvinox {

namespace {

const char* const kAccessKey = ".access";
const char* const kWriteOnlyRule = "wo";
const char* const kMaskedValue = "***";

}  // namespace

std::string ShownValue(IStorage& storage, const std::string& path, const std::string& value) {
    // The program's own read: attribute paths stay open to it.
    std::string access;
    if (!storage.GetValueForPath(ModelPath::Join(path, kAccessKey).c_str(), nullptr, access, kNoConnection)) {
        return value;
    }
    return access.find(kWriteOnlyRule) != std::string::npos ? kMaskedValue : value;
}

}  // namespace Tarvinox
