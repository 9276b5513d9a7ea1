#pragma once

// The output of the multi-precision integer test: headings, check lines and measurements.

#include <string>

#include "MilliTime.h"

class IntReport {
public:
    /// Writes the group or measurement heading, preceded and followed by an empty line
    /// (the first one preceded by the test's opening empty line alone).
    void Heading(const char* text);
    /// "OK" or "FAIL", then `label`, " ", `number`, " of ", `count`.
    static void Check(bool ok, const std::string& label, unsigned int number, unsigned int count);
    /// The measurement line of a loop of `iterations` that took from `start` to `end` ms;
    /// leaves the stream in fixed notation.
    static void Measurement(const char* label, long long start, long long end, unsigned long iterations);

private:
    bool _first = true;
};
