/*
 * Keeps parameters in the order they were set, repeated names included; lookup takes the newest
 * entry of a name, deletion the oldest, and both ignore case.
 */
#include "InOrderMessage.h"

#include <strings.h>

#include "LowerCase.h"
#include "ProtocolAssert.h"

namespace Tarvinox {

InOrderMessage::InOrderMessage(const char* const* parameterNames) : Message(parameterNames) {}

bool InOrderMessage::SetParameter(const char* name, const char* value) {
    if (!IsValidParameterName(name)) return false;
    PELSTROM_ASSERT(value != nullptr, "TarvinoxProtocol/Message", "value != NULL");
    _parameters.emplace_back(LowerCase(name), std::string(value));
    return true;
}

const char* InOrderMessage::GetParameter(const char* name) const {
    if (name == nullptr) return nullptr;
    for (auto it = _parameters.rbegin(); it != _parameters.rend(); ++it) {
        if (strcasecmp(it->ParameterName().c_str(), name) == 0) return it->ParameterValue(0);
    }
    return nullptr;
}

// After a=1 and a=2, deleting a removes a=1, and GetParameter still returns 2.
void InOrderMessage::DeleteParameter(const char* name) {
    if (name == nullptr) return;
    for (auto it = _parameters.begin(); it != _parameters.end(); ++it) {
        if (strcasecmp(it->ParameterName().c_str(), name) == 0) {
            // Erasing invalidates the iterator, so the loop must not go on from here.
            _parameters.erase(it);
            return;
        }
    }
}

}  // namespace Tarvinox
