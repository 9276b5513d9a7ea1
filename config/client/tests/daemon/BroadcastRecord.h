#pragma once

// Two broadcast receivers of the cmAPICallback kind (plain functions), recording what the
// client's dispatch thread hands them, and waits for a message with a deadline.

#include <string>
#include <vector>

namespace quessae2e {

class BroadcastRecord {
public:
    BroadcastRecord() = delete;

    /// Receivers to register with eventSubscription.
    static void first(std::string message);
    static void second(std::string message);

    /// Waits until `receiver` (first or second) was handed `message`; false past the
    /// deadline.
    static bool waitFor(void (*receiver)(std::string), const std::string& message,
                        int timeoutMs = 10000);
    /// The messages `receiver` was handed since the last clear, oldest first.
    static std::vector<std::string> received(void (*receiver)(std::string));
    /// Forgets every message.
    static void clear();
};

}  // namespace quessae2e
