/*
 * Keeps one descriptor on /dev/null open for as long as the owning object lives.
 */
#include "SpareDescriptor.h"

#include <fcntl.h>
#include <unistd.h>

namespace Tarvinox {

std::unique_ptr<SpareDescriptor> SpareDescriptor::Open() {
    const int descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Failure gives null, not an object holding a negative descriptor to close.
    if (descriptor < 0) return nullptr;
    return std::unique_ptr<SpareDescriptor>(new SpareDescriptor(descriptor));
}

SpareDescriptor::~SpareDescriptor() { ::close(_descriptor); }

}  // namespace Tarvinox
