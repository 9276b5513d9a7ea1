/*
 * Specialises ExecCommand with the word "store" and adds a creator.
 */
#include "StorePreset.h"

namespace Tarvinox {

StorePreset::StorePreset() : ExecCommand("store") {}

}  // namespace Tarvinox

Tarvinox::Message* CreateStorePreset() {
    return new Tarvinox::StorePreset();
}
