/*
 * Takes one value from a generator and counts the further draws until the same value comes up
 * again, with a progress line every 100,000,000 attempts.
 */
#include "RandomSeries.h"

#include <iomanip>
#include <iostream>

namespace {

constexpr uint32_t kMostAttempts = 4294967295u;
constexpr uint32_t kProgressStep = 100000000u;

}  // namespace

void MeasureSeries(const std::function<uint32_t()>& draw) {
    std::cout << '\n' << "Measuring length of random series" << '\n' << '\n';
    const uint32_t initial = draw();
    std::cout << " Initial value: " << std::hex << std::right << std::setfill('0') << std::setw(8) << initial
              << std::dec << '\n'
              << '\n';
    for (uint32_t attempt = 1;; ++attempt) {
        if (draw() == initial) {
            std::cout << '\n' << " Initial value duplicated on attempt " << attempt << '\n';
            return;
        }
        // Tested before the increment: this is the largest uint32_t, so one more step would wrap
        // attempt to 0 and the loop would start over.
        if (attempt == kMostAttempts) {
            std::cout << '\n' << " Initial value not duplicated after " << kMostAttempts << " attempts" << '\n';
            return;
        }
        if (attempt % kProgressStep == 0) std::cout << " " << attempt << " attempts completed" << '\n';
    }
}
