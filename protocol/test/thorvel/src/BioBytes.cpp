/*
 * Moves the contents of a memory BIO into a caller's buffer, with one shared failure path.
 */
#include "BioBytes.h"

#include <cstring>

namespace Tarvinox {

bool CopyOut(BIO* bio, unsigned char* out, unsigned int* length) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // An empty BIO fails too. *length still holds the capacity here, which FailOut needs for its
    // fill.
    if (size <= 0 || data == nullptr || static_cast<unsigned long>(size) > *length) return FailOut(out, length);
    std::memcpy(out, data, static_cast<size_t>(size));
    *length = static_cast<unsigned int>(size);
    return true;
}

bool FailOut(unsigned char* out, unsigned int* length) {
    std::memset(out, 0, *length);
    *length = 0;
    return false;
}

}  // namespace Tarvinox
