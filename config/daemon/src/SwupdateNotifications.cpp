/*
 * Follows one installation through a subscription to SWUpdate's notifications. subscribe() must
 * succeed before the installation is started: it discards the queued history, so that awaitEnd()
 * can take the first status other than idle as the new installation's beginning.
 */
#include "SwupdateNotifications.h"

#include <cerrno>
#include <cstring>
#include <poll.h>

#include <swupdate_status.h>

namespace {

using Clock = SwupdateNotifications::Clock;

ipc_message request(int type) {
    ipc_message message;
    memset(&message, 0, sizeof message);
    message.magic = IPC_MAGIC;
    message.type = type;
    return message;
}

int millisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

bool SwupdateNotifications::subscribe(Clock::time_point deadline) {
    ipc_message answer;
    // The order matters: the history is read past once the subscription is acknowledged, and one
    // deadline covers it all.
    return _subscription.open(deadline) && _subscription.send(request(NOTIFY_STREAM), deadline) &&
           _subscription.receive(answer, deadline) && answer.magic == IPC_MAGIC &&
           answer.type == ACK && readPastHistory(deadline);
}

bool SwupdateNotifications::readPastHistory(Clock::time_point deadline) {
    SwupdateConnection status;
    if (!status.open(deadline) || !status.send(request(GET_STATUS), deadline)) return false;
    ipc_message message;
    for (;;) {
        pollfd watched[2] = {{_subscription.descriptor(), POLLIN, 0},
                             {status.descriptor(), POLLIN, 0}};
        const int ready = poll(watched, 2, millisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        // Until the answer comes, SWUpdate may be blocked writing the old notifications.
        if (watched[0].revents && !_subscription.receive(message, deadline)) return false;
        // Looked at after the subscription, so a round in which both are ready still takes a
        // notification first.
        if (watched[1].revents) break;
    }
    if (!status.receive(message, deadline)) return false;
    // Notifications may have arrived together with the answer. A deadline of now makes readable()
    // a test without waiting, and the loop ends once nothing is buffered.
    while (_subscription.readable(Clock::now()))
        if (!_subscription.receive(message, deadline)) return false;
    return true;
}

SwupdateNotifications::End SwupdateNotifications::awaitEnd(std::chrono::milliseconds silence) {
    bool begun = false;
    bool succeeded = false;
    ipc_message message;
    for (;;) {
        // The limit starts afresh with each message: it bounds the gap between two, not the length
        // of the installation.
        if (!_subscription.receive(message, Clock::now() + silence))
            return errno == ETIMEDOUT ? End::Silent : End::Gone;
        if (message.magic != IPC_MAGIC || message.type != NOTIFY_STREAM) continue;
        const int status = message.data.notify.status;
        // An idle status before anything has begun says nothing about this installation and is
        // skipped.
        if (status == IDLE) {
            if (begun) return succeeded ? End::Succeeded : End::Failed;
            continue;
        }
        begun = true;
        // An error logged on the way reports a failure too: the verdict is the last one.
        if (status == SUCCESS) succeeded = true;
        // FAILURE, SUCCESS, IDLE ends as Succeeded; SUCCESS, FAILURE, IDLE ends as Failed.
        if (status == FAILURE) succeeded = false;
    }
}
