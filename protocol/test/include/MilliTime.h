#pragma once

/// Milliseconds of the wall clock (seconds x 1000 + milliseconds).
long long MilliStamp();
