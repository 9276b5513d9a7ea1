/*
 * Decides whether a stored value may be shown: a rule found in the access attribute beside its
 * path makes the mask go out in its place.
 */
#include "ShownValue.h"

#include "ConnectionHandle.h"
#include "ModelPath.h"

namespace Tarvinox {

namespace {

const char* const kShownValueAccessKey = ".access";
const char* const kWriteOnlyRule = "wo";

}  // namespace

const char* const kMaskedValue = "***";

bool IsWriteOnly(IStorage& storage, const std::string& path) {
    // The program's own read: attribute paths stay open to it.
    std::string access;
    // A path whose access attribute cannot be read counts as not write-only.
    return storage.GetValueForPath(ModelPath::Join(path, kShownValueAccessKey).c_str(), nullptr, access, kNoConnection) &&
           access.find(kWriteOnlyRule) != std::string::npos;
}

std::string ShownValue(IStorage& storage, const std::string& path, const std::string& value) {
    return IsWriteOnly(storage, path) ? kMaskedValue : value;
}

}  // namespace Tarvinox
