#pragma once

#include "ErrorParser.h"

namespace Tarvinox {

/// The splitting of "Batch" texts; the rule of ErrorParser.
class BatchParser : public ErrorParser {};

}  // namespace Tarvinox
