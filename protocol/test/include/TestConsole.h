#pragma once

#include <cstdint>

/// The test program's console: the option flags and the two functions every test uses to
/// talk to the user. All output goes to standard output; answers are read line by line
/// from standard input.

/// Set by the option "all": every test runs without a question.
extern uint32_t g_uAll;
/// Set by the option "prompt": Prompt() waits for ENTER.
extern uint32_t g_uPrompt;
/// Set by the option "series": the fast pseudo-random test also measures its series.
extern uint32_t g_uSeries;
/// Address (IPv4, host byte order) and port of the server side of the running socket
/// test, for its client thread.
extern uint32_t g_uIPAddr;
extern uint16_t g_usIPPort;

/// A test function of the program: no arguments, no result.
using UnitTest = void (*)();

/// Runs a test that a menu chose: RunUnitTest unless replaced. The program's own tests put
/// a recorder here to see which tests the menus choose without running them.
extern void (*g_runUnitTest)(UnitTest test);
/// Calls `test`.
void RunUnitTest(UnitTest test);

/// Runs `test` (through g_runUnitTest) at once under "all"; otherwise writes `question` and " (y/N) ", reads one
/// line and runs `test` only when the line is exactly "y" or "Y". End of input skips it.
void QueryTestRun(const char* question, UnitTest test);

/// Under "prompt", writes "Press ENTER to continue. " and waits for one line (or the end
/// of input); otherwise does nothing.
void Prompt();

/// Writes the rule that opens and closes headings: 72 "-" and a line end.
void WriteRule();
