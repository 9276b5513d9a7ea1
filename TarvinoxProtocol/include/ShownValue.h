#pragma once

#include <string>

#include "IStorage.h"

namespace Tarvinox {

/// `value` of the parameter at `path` as a log line may show it: "***" when the parameter
/// is write-only (its access rules, read from `storage`, hold "wo"), else `value` itself.
/// Every log line that carries a parameter's value goes through here, so that a secret
/// a peer may not read never lands in a log a peer can fetch.
std::string ShownValue(IStorage& storage, const std::string& path, const std::string& value);

/// Whether the parameter at `path` is write-only: its access rules, read from `storage`,
/// hold "wo".
bool IsWriteOnly(IStorage& storage, const std::string& path);

/// The text a write-only value is shown as.
extern const char* const kMaskedValue;

}  // namespace Tarvinox
