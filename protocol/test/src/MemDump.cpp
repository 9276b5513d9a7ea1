/*
 * Sends a dump of the bytes to standard output through memdump.
 */
#include "MemDump.h"

#include <iostream>

#include "MemoryHelpers.h"

void MemDump(const unsigned char* data, unsigned int length) {
    memdump(std::cout, data, length);
}
