/*
 * Defines a message built without a parameter name table, plus its factory.
 */
#include "GetMeters.h"

namespace Tarvinox {

GetMeters::GetMeters() : VarArgsMessage(nullptr) {}

}  // namespace Tarvinox

Tarvinox::Message* CreateGetMeters() {
    return new Tarvinox::GetMeters();
}
