/*
 * Gives MultiSetGetWorker a Factory whose new instances have decimation switched on.
 */
#include "MultiGetValue.h"

namespace Tarvinox {

MultiGetValue::MultiGetValue(bool decimate) : MultiSetGetWorker(decimate) {}

MultiSetGetWorker* MultiGetValue::Factory() const {
    return new MultiGetValue(true);
}

}  // namespace Tarvinox
