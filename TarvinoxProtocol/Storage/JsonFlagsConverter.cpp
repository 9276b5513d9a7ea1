/*
 * Supplies the access flag names, each tied to a single bit, for the lookups inherited from
 * JsonNameTable.
 */
#include "JsonFlagsConverter.h"

namespace Tarvinox {
namespace Descriptor {

// toString matches the whole number, so a combined mask must be split first: 0x22 (SEN with RO)
// throws "Invalid access : 34".
JsonFlagsConverter::JsonFlagsConverter()
    : JsonNameTable<unsigned>("Invalid access : ", {
                                                       {"SEN", 0x2u},
                                                       {"RO", 0x20u},
                                                       {"SIP", 0x10000u},
                                                       {"NIS", 0x20000u},
                                                       {"SIC", 0x40000u},
                                                       {"NSYN", 0x80000u},
                                                       {"NVO", 0x100000u},
                                                       {"NSUB", 0x200000u},
                                                   }) {}

}  // namespace Descriptor
}  // namespace Tarvinox
