/*
 * Defines the error reply, a message of two text parameters listed with the original message ahead
 * of the error text.
 */
#include "ErrorReply.h"

namespace Tarvinox {

const char* const ErrorReply::kOriginalMessage = "OriginalMessage";
const char* const ErrorReply::kErrorMessage = "ErrorMessage";

namespace {

const char* const* ErrorReplyParameterNames() {
    // The null entry marks the end of the list.
    static const char* const parameterNames[] = {ErrorReply::kOriginalMessage, ErrorReply::kErrorMessage, nullptr};
    return parameterNames;
}

}  // namespace

ErrorReply::ErrorReply() : FixedOrderMessage(ErrorReplyParameterNames()) {}

ErrorReply::ErrorReply(const char* errorMessage, const char* originalMessage)
    : FixedOrderMessage(ErrorReplyParameterNames(), false) {
    SetParameter(kErrorMessage, errorMessage);
    SetParameter(kOriginalMessage, originalMessage);
}

}  // namespace Tarvinox

Tarvinox::Message* CreateErrorReply() {
    // Nothing here keeps the new object, so the caller has to take ownership.
    return new Tarvinox::ErrorReply();
}
