#include "UnsubscribePoll.h"

namespace Tarvinox {

namespace {

const char* const* ParameterNames() {
    static const char* const parameterNames[] = {"name", nullptr};
    return parameterNames;
}

}  // namespace

UnsubscribePoll::UnsubscribePoll() : SubscribePollWorker(ParameterNames()) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateUnsubscribePoll() {
    return new Tarvinox::UnsubscribePoll();
}
