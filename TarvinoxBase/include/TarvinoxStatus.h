#pragma once

/// Results of the protocol side's operations that report success or failure as a number.
constexpr int kTarvinoxSuccess = 1;
constexpr int kTarvinoxFailure = -1;
