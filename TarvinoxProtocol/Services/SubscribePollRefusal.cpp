/*
 * Holds an error text as a parameter; NewInstance copies that text, or an empty one when unset.
 */
#include "SubscribePollRefusal.h"

namespace Tarvinox {

SubscribePollRefusal::SubscribePollRefusal(const std::string& error) {
    SetParameter("error", error.c_str());
}

Message* SubscribePollRefusal::NewInstance() const {
    const char* error = GetParameter("error");
    return new SubscribePollRefusal(error != nullptr ? error : "");
}

}  // namespace Tarvinox
