// fake_swupdate FOLDER [--drop-to UID] [--history] [--fail] [--stays-busy]: a process
// speaking enough of SWUpdate's protocol on its control and progress sockets in FOLDER
// ("sockinstctrl", "swupdateprog") to take an installation: it reports itself idle,
// acknowledges an install request and reads the image to its end, then reports the end to
// every subscriber of its notifications and every progress connection.
//
// Run by a local user, it poses as SWUpdate. With --drop-to it binds the names as the user
// it was started as (root) and listens as the user UID: names owned by root, and a listener
// that is not. With --history every new subscriber first gets the notifications of an
// earlier, successful installation, as SWUpdate sends what it still queues; with --fail
// each installation fails; with --stays-busy its status replies tell it runs once it took an
// image, whatever its notifications said, so that SWUpdate's client library, which waits
// for an idle reply, never ends.
//
// Standard output: "listening" once both sockets listen; "received <bytes>" after each image.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include <network_ipc.h>
#include <progress_ipc.h>

namespace {

int bindAt(const std::string& path) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return -1;
    path.copy(address.sun_path, path.size());
    unlink(path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        chmod(path.c_str(), 0666) != 0)
        return -1;
    return fd;
}

bool readAll(int fd, void* data, size_t size) {
    char* bytes = static_cast<char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = read(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool writeAll(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = send(fd, bytes + done, size - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Sends `message` to each connection of `to`, dropping those that fail.
template <typename Message>
void sendToAll(std::vector<int>& to, const Message& message) {
    std::vector<int> kept;
    for (const int fd : to) {
        if (writeAll(fd, &message, sizeof message))
            kept.push_back(fd);
        else
            close(fd);
    }
    to = kept;
}

ipc_message notification(int status, const char* text) {
    ipc_message message;
    memset(&message, 0, sizeof message);
    message.magic = IPC_MAGIC;
    message.type = NOTIFY_STREAM;
    message.data.notify.status = status;
    snprintf(message.data.notify.msg, sizeof message.data.notify.msg, "%s", text);
    return message;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dropTo;
    bool history = false;
    bool fail = false;
    bool staysBusy = false;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--drop-to" && i + 1 < argc)
            dropTo = argv[++i];
        else if (option == "--history")
            history = true;
        else if (option == "--fail")
            fail = true;
        else if (option == "--stays-busy")
            staysBusy = true;
        else
            argc = 0;
    }
    if (argc < 2) {
        fprintf(stderr, "usage: %s FOLDER [--drop-to UID] [--history] [--fail] [--stays-busy]\n",
                argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const int control = bindAt(folder + "/sockinstctrl");
    const int progress = bindAt(folder + "/swupdateprog");
    if (control < 0 || progress < 0) {
        perror("bind");
        return 1;
    }
    if (!dropTo.empty()) {
        const uid_t user = static_cast<uid_t>(strtoul(dropTo.c_str(), nullptr, 10));
        if (setgroups(0, nullptr) != 0 || setresgid(user, user, user) != 0 ||
            setresuid(user, user, user) != 0) {
            perror("dropping to the user");
            return 1;
        }
    }
    if (listen(control, 16) != 0 || listen(progress, 16) != 0) {
        perror("listen");
        return 1;
    }
    printf("listening\n");
    fflush(stdout);

    std::vector<int> subscribers;
    std::vector<int> followers;
    int lastResult = IDLE;
    int state = IDLE;
    for (;;) {
        pollfd listeners[2] = {{control, POLLIN, 0}, {progress, POLLIN, 0}};
        if (poll(listeners, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        if (listeners[1].revents) {
            const int follower = accept4(progress, nullptr, nullptr, SOCK_CLOEXEC);
            if (follower >= 0) followers.push_back(follower);
        }
        if (!listeners[0].revents) continue;
        const int client = accept4(control, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        ipc_message message;
        if (!readAll(client, &message, sizeof message) || message.magic != IPC_MAGIC) {
            close(client);
            continue;
        }
        const int type = message.type;
        memset(&message.data, 0, sizeof message.data);
        message.type = ACK;
        if (type == GET_STATUS) {
            message.data.status.current = state;
            message.data.status.last_result = lastResult;
            writeAll(client, &message, sizeof message);
            close(client);
        } else if (type == NOTIFY_STREAM) {
            std::vector<int> subscriber = {client};
            sendToAll(subscriber, message);
            if (history) {
                sendToAll(subscriber, notification(START, "Software Update started !"));
                sendToAll(subscriber, notification(SUCCESS, "SWUPDATE successful !"));
                sendToAll(subscriber, notification(IDLE, "Waiting for requests..."));
            }
            subscribers.insert(subscribers.end(), subscriber.begin(), subscriber.end());
        } else if (type == REQ_INSTALL || type == REQ_INSTALL_EXT) {
            writeAll(client, &message, sizeof message);
            size_t received = 0;
            char buffer[4096];
            for (ssize_t n; (n = read(client, buffer, sizeof buffer)) != 0;) {
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) break;
                received += static_cast<size_t>(n);
            }
            close(client);
            printf("received %zu\n", received);
            fflush(stdout);
            lastResult = fail ? FAILURE : SUCCESS;
            if (staysBusy) state = RUN;
            sendToAll(subscribers, notification(START, "Software Update started !"));
            progress_msg done;
            memset(&done, 0, sizeof done);
            done.status = static_cast<RECOVERY_STATUS>(lastResult);
            done.nsteps = 1;
            done.cur_step = 1;
            done.cur_percent = fail ? 0 : 100;
            sendToAll(followers, done);
            sendToAll(subscribers, notification(lastResult, fail ? "Installation failed !"
                                                                 : "SWUPDATE successful !"));
            sendToAll(subscribers, notification(IDLE, "Waiting for requests..."));
        } else {
            message.type = NACK;
            writeAll(client, &message, sizeof message);
            close(client);
        }
    }
}
