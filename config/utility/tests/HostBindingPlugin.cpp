// A stand-in for a sink plug-in: it links libkarvo and hands out the address it binds
// GlobalUtility::checkPath to.

#include "GlobalUtility.h"

extern "C" void* boundCheckPath() {
    return reinterpret_cast<void*>(&GlobalUtility::checkPath);
}
