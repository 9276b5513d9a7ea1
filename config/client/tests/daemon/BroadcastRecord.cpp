/*
 * Files each broadcast under the receiver that got it, with the address of the receiving function
 * as the map key. One mutex guards the map, and each new message wakes the waiting threads, so a
 * test can block until the dispatch thread has delivered. Messages stay until clear(), so
 * waitFor() also finds one that came before the call.
 */
#include "BroadcastRecord.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace quessae2e {

namespace {

using Receiver = void (*)(std::string);

std::mutex lock;
std::condition_variable arrived;
std::map<Receiver, std::vector<std::string>> messages;

void record(Receiver receiver, std::string message) {
    {
        const std::lock_guard<std::mutex> guard(lock);
        messages[receiver].push_back(std::move(message));
    }
    // The guard's scope has ended by now, so a woken thread can take the mutex at once.
    arrived.notify_all();
}

}  // namespace

void BroadcastRecord::first(std::string message) {
    record(&BroadcastRecord::first, std::move(message));
}

void BroadcastRecord::second(std::string message) {
    record(&BroadcastRecord::second, std::move(message));
}

bool BroadcastRecord::waitFor(Receiver receiver, const std::string& message, int timeoutMs) {
    std::unique_lock<std::mutex> guard(lock);
    // The predicate is checked with the mutex held, before the first wait and after each wake-up.
    return arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
        const std::vector<std::string>& got = messages[receiver];
        return std::find(got.begin(), got.end(), message) != got.end();
    });
}

std::vector<std::string> BroadcastRecord::received(Receiver receiver) {
    const std::lock_guard<std::mutex> guard(lock);
    return messages[receiver];
}

void BroadcastRecord::clear() {
    const std::lock_guard<std::mutex> guard(lock);
    messages.clear();
}

}  // namespace quessae2e
