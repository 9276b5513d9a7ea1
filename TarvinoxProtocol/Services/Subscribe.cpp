/*
 * Builds a MultiSetGetWorker that is not replaceable; Factory yields another like it.
 */
#include "Subscribe.h"

namespace Tarvinox {

Subscribe::Subscribe() : MultiSetGetWorker(false) {}

MultiSetGetWorker* Subscribe::Factory() const {
    return new Subscribe();
}

}  // namespace Tarvinox

Tarvinox::Message* CreateSubscribe() {
    return new Tarvinox::Subscribe();
}
