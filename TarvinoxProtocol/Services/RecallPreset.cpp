/*
 * Specialises ExecCommand with the word "recall" and adds a creator.
 */
#include "RecallPreset.h"

namespace Tarvinox {

RecallPreset::RecallPreset() : ExecCommand("recall") {}

}  // namespace Tarvinox

Tarvinox::Message* CreateRecallPreset() {
    return new Tarvinox::RecallPreset();
}
