/*
 * Defines the ModelException destructor out of line, with default behaviour.
 */
#include "ModelException.h"

namespace Tarvinox {

ModelException::~ModelException() = default;

}  // namespace Tarvinox
