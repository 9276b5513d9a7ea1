#include "SubscribePoll.h"

#include "ProtocolAssert.h"

namespace Tarvinox {

SubscribePoll::SubscribePoll() : SubscribePollWorker(NameFormatError()) {}

std::string SubscribePoll::WriteWithoutName(bool isCommand) const {
    PELSTROM_ASSERT(!isCommand, "TarvinoxProtocol/SubscribePoll", "name != NULL");
    return SubscribePollWorker::WriteWithoutName(isCommand);
}

}  // namespace Tarvinox

Tarvinox::Message* CreateSubscribePoll() {
    return new Tarvinox::SubscribePoll();
}
