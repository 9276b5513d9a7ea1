/*
 * Builds the echo and throw messages from one class, told apart only by their word. The name table
 * holds just its terminating null, so no parameter name is fixed beforehand.
 */
#include "EchoMessage.h"

namespace lineserver {

const char* const EchoMessage::kEchoWord = "echo";
const char* const EchoMessage::kThrowWord = "throw";

EchoMessage::EchoMessage(const char* word)
    : VarArgsMessage([] {
          static const char* const parameterNames[] = {nullptr};
          return parameterNames;
      }()),
      _word(word) {}

}  // namespace lineserver

Tarvinox::Message* CreateEchoMessage() {
    return new lineserver::EchoMessage(lineserver::EchoMessage::kEchoWord);
}

Tarvinox::Message* CreateThrowMessage() {
    return new lineserver::EchoMessage(lineserver::EchoMessage::kThrowWord);
}
