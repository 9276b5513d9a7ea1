#pragma once

#include <string>

namespace zqtest {

/// True when this process runs inside tests/system/sandbox: the sandbox's variable is
/// set, its marker file exists, and this mount namespace is not the one the sandbox was
/// started from. Otherwise false, with the reason in `why` when given.
bool inSandbox(std::string* why = nullptr);

/// Exits with status 2 and a clear message unless inSandbox(). Call it first in any
/// program that touches system paths, runs system commands or uses the bus or network.
void requireSandbox(const char* program);

}  // namespace zqtest
