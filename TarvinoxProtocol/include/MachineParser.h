#pragma once

#include "IParser.h"

namespace Tarvinox {

/// The plain splitting rule: the parser of every line built for sending.
class MachineParser : public IParser {
public:
    char SpecialChar() const override { return '/'; }
    char Separator() const override { return ' '; }
};

}  // namespace Tarvinox
