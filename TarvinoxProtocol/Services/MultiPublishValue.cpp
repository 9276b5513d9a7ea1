/*
 * Builds a MultiSetGetWorker variant; both Factory and CreatePublish make replaceable instances,
 * whatever flag this one has.
 */
#include "MultiPublishValue.h"

namespace Tarvinox {

MultiPublishValue::MultiPublishValue(bool replaceable) : MultiSetGetWorker(replaceable) {}

MultiSetGetWorker* MultiPublishValue::Factory() const {
    return new MultiPublishValue(true);
}

}  // namespace Tarvinox

Tarvinox::Message* CreatePublish() {
    return new Tarvinox::MultiPublishValue(true);
}
