/*
 * Joins the messages of whichever error sources are set, each ended by a line feed; none set gives
 * an empty string.
 */
#include "SocketError.h"

#include <boost/exception/diagnostic_information.hpp>

namespace Tarvinox {

std::string SocketError::ToString() const {
    std::string text;
    if (errorCode) text += errorCode->message() + "\n";
    if (stdException) text += std::string(stdException->what()) + "\n";
    if (boostException) text += boost::diagnostic_information(*boostException) + "\n";
    return text;
}

}  // namespace Tarvinox
