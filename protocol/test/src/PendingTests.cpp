// Tests of the menus whose bodies are not in this program yet: each runs and prints
// nothing. A test moves out of this file when its own source file arrives.
#include "UnitTests.h"

void TestThreads() {}
void TestStreamSockets() {}
void TestDatagramSockets() {}

void TestInt() {}

void TestRSA() {}

void TestBase64() {}
void TestX509() {}
