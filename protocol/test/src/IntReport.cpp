/*
 * Prints the headings, check lines and timings of the integer test to standard output; _first
 * leaves out the empty line before the first heading only.
 */
#include "IntReport.h"

#include <iomanip>
#include <iostream>

void IntReport::Heading(const char* text) {
    if (!_first) std::cout << '\n';
    _first = false;
    std::cout << text << '\n' << '\n';
}

void IntReport::Check(bool ok, const std::string& label, unsigned int number, unsigned int count) {
    std::cout << (ok ? "OK" : "FAIL") << label << ' ' << number << " of " << count << '\n';
}

void IntReport::Measurement(const char* label, long long start, long long end, unsigned long iterations) {
    const long long elapsed = end - start;
    // 60 ms over 1000 iterations print an average of 6.000000e-02ms.
    std::cout << label << elapsed << "ms avg: " << std::setprecision(6) << std::scientific
              << static_cast<double>(elapsed) / static_cast<double>(iterations) << "ms" << '\n'
              << std::fixed;
}
