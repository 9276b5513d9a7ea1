/*
 * An EventWorker whose null-terminated name list holds only path, plus its creating function.
 */
#include "UnsubscribeEvent.h"

namespace Tarvinox {

const char* const UnsubscribeEvent::parameterNames[] = {"path", nullptr};

UnsubscribeEvent::UnsubscribeEvent() : EventWorker(parameterNames) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateUnsubscribeEvent() {
    return new Tarvinox::UnsubscribeEvent();
}
