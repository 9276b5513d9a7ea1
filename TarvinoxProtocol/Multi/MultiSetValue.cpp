/*
 * Makes set workers; Factory passes true whatever this one was given.
 */
#include "MultiSetValue.h"

namespace Tarvinox {

MultiSetValue::MultiSetValue(bool decimate) : MultiSetGetWorker(decimate) {}

MultiSetGetWorker* MultiSetValue::Factory() const {
    return new MultiSetValue(true);
}

}  // namespace Tarvinox
