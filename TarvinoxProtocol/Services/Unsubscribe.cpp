/*
 * A MultiSetGetWorker built with false; Factory and CreateUnsubscribe both return a new instance.
 */
#include "Unsubscribe.h"

namespace Tarvinox {

Unsubscribe::Unsubscribe() : MultiSetGetWorker(false) {}

MultiSetGetWorker* Unsubscribe::Factory() const {
    return new Unsubscribe();
}

}  // namespace Tarvinox

Tarvinox::Message* CreateUnsubscribe() {
    return new Tarvinox::Unsubscribe();
}
