/*
 * A SubscribePollWorker with the one parameter name. The list is a function-local static, so its
 * pointer outlives the constructor call.
 */
#include "UnsubscribePoll.h"

namespace Tarvinox {

namespace {

const char* const* UnsubscribePollParameterNames() {
    static const char* const parameterNames[] = {"name", nullptr};
    return parameterNames;
}

}  // namespace

UnsubscribePoll::UnsubscribePoll() : SubscribePollWorker(UnsubscribePollParameterNames()) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateUnsubscribePoll() {
    return new Tarvinox::UnsubscribePoll();
}
