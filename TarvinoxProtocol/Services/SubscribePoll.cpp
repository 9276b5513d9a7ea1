/*
 * Builds a SubscribePollWorker with the name, format and error parameters.
 */
#include "SubscribePoll.h"

namespace Tarvinox {

SubscribePoll::SubscribePoll() : SubscribePollWorker(NameFormatError()) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateSubscribePoll() {
    return new Tarvinox::SubscribePoll();
}
