/*
 * Builds an EventWorker on the parameters path and error, plus its allocating creator.
 */
#include "SubscribeEvent.h"

namespace Tarvinox {

const char* const SubscribeEvent::parameterNames[] = {"path", "error", nullptr};

SubscribeEvent::SubscribeEvent() : EventWorker(parameterNames) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateSubscribeEvent() {
    return new Tarvinox::SubscribeEvent();
}
