#pragma once

#include <cstdint>
#include <functional>

/// The series step of the fast pseudo-random test: draws one value, then draws until that
/// value comes back, at most 4,294,967,295 times, and writes what it found to standard
/// output, with a progress line every 100,000,000 draws.
void MeasureSeries(const std::function<uint32_t()>& draw);
