/*
 * Defines the clear command as an ExecCommand, with its factory.
 */
#include "ClearPreset.h"

namespace Tarvinox {

ClearPreset::ClearPreset() : ExecCommand("clear") {}

}  // namespace Tarvinox

Tarvinox::Message* CreateClearPreset() {
    return new Tarvinox::ClearPreset();
}
