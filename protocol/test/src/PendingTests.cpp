// Tests of the menus whose bodies are not in this program yet: each runs and prints
// nothing. A test moves out of this file when its own source file arrives.
#include "UnitTests.h"

void TestMD5() {}
void TestSHA1() {}
void TestSHA256() {}
void TestSHA224() {}
void TestSHA512() {}
void TestSHA384() {}

void TestDES() {}
void TestAES() {}

void TestRandom() {}
void TestANSIPRNG() {}
