#pragma once

/// The test program: writes its banner, reads its command line and runs the compliance
/// test or the unit-test groups. Returns 0 in every case.
int RunTestProgram(int argc, char** argv);
