/*
 * Defines the factory functions for the test messages; each returns a new heap object through the
 * base pointer, shares no state between calls and leaves the deletion to the caller.
 */
#include "TestMessages.h"

Tarvinox::Message* CreateCmdMessage() {
    return new messagestest::CmdMessage();
}

Tarvinox::Message* CreateServiceMessage() {
    return new messagestest::ServiceMessage();
}

Tarvinox::Message* CreatePathMessage() {
    return new messagestest::PathMessage();
}

Tarvinox::Message* CreateInOrderTestMessage() {
    return new messagestest::InOrderTestMessage();
}

Tarvinox::Message* CreateVarArgsTestMessage() {
    return new messagestest::VarArgsTestMessage();
}

Tarvinox::Message* CreateContainerTestMessage() {
    return new messagestest::ContainerTestMessage();
}
