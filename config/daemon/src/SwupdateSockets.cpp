#include "SwupdateSockets.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>

#include <network_ipc.h>
#include <progress_ipc.h>

namespace {

// The folder of `path` ("/" for a name in the root, "." for a name without folder).
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether only root can take a name's place in `folder` and in every folder above it.
bool onlyRootRenames(std::string folder, std::string& why) {
    for (;;) {
        struct stat st;
        if (stat(folder.c_str(), &st) != 0) {
            why = folder + ": " + std::strerror(errno);
            return false;
        }
        const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        if (st.st_uid != 0 || (othersWrite && !(st.st_mode & S_ISVTX))) {
            why = "the folder " + folder + " lets another user than root replace its names";
            return false;
        }
        if (folder == "/" || folder == ".") return true;
        folder = folderOf(folder);
    }
}

/// What lies at a socket name.
enum class Name { Root, Absent, Foreign };

// Whether `path` names a socket owned by root that only root can replace.
Name socketAt(const char* path, std::string& why) {
    if (!path || !*path) {
        why = "no socket name";
        return Name::Foreign;
    }
    struct stat st;
    if (lstat(path, &st) != 0) {
        why = std::string(path) + ": " + std::strerror(errno);
        return errno == ENOENT ? Name::Absent : Name::Foreign;
    }
    if (!S_ISSOCK(st.st_mode)) {
        why = std::string(path) + " is not a socket";
        return Name::Foreign;
    }
    if (st.st_uid != 0) {
        why = std::string(path) + " is owned by user " + std::to_string(st.st_uid) +
              ", not by root";
        return Name::Foreign;
    }
    return onlyRootRenames(folderOf(path), why) ? Name::Root : Name::Foreign;
}

const char* nameOf(SwupdateSockets::Socket socket) {
    return socket == SwupdateSockets::Socket::Control ? get_ctrl_socket() : get_prog_socket();
}

}  // namespace

bool SwupdateSockets::rootOwned(Socket socket, std::string& why) {
    return socketAt(nameOf(socket), why) == Name::Root;
}

bool SwupdateSockets::notForeign(Socket socket, std::string& why) {
    return socketAt(nameOf(socket), why) != Name::Foreign;
}

bool SwupdateSockets::peerIsRoot(int fd) {
    struct ucred peer {};
    socklen_t length = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           length == sizeof peer && peer.uid == 0;
}
