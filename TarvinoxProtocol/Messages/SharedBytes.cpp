/*
 * Charges a byte buffer to the device's budget on request and releases a granted charge on
 * destruction; after a refusal, Charge tries again.
 */
#include "SharedBytes.h"

namespace Tarvinox {

SharedBytes::~SharedBytes() {
    if (_charged) DeviceBudget::Device().Release(_bytes.size(), true);
}

bool SharedBytes::Charge(const DeviceBudget::Holder* holder) {
    if (!_charged.load()) _charged.store(DeviceBudget::Device().TryCharge(_bytes.size(), DeviceBudget::Kind::kUnasked, holder));
    return _charged.load();
}

}  // namespace Tarvinox
