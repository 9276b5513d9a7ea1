#pragma once

// Whether the process listening on SWUpdate's sockets is the SWUpdate daemon, which runs as
// root. The sockets have fixed names ("sockinstctrl", "swupdateprog") in a folder every user
// may write (/tmp, or the folder TMPDIR names): any local process that binds them first, with
// SWUpdate not yet started, restarted or absent, would otherwise receive root's image and
// answer for an installation that never happened. No image goes anywhere, and no upgrade ends
// in a reboot, unless these checks pass.

#include <string>

class SwupdateSockets {
public:
    SwupdateSockets() = delete;

    /// The socket names of the client library: each is checked where it is used, and only
    /// there (the progress name is not needed to install).
    enum class Socket {
        Control,   ///< "sockinstctrl": installations, status requests, notifications
        Progress,  ///< "swupdateprog": progress reports only
    };

    /// Whether the name of `socket` is SWUpdate's: a socket owned by root, in folders where
    /// no other user can take a name's place (each folder from the socket's own up to "/" is
    /// owned by root and writable by no other user unless sticky). The client library
    /// connects by name: a name that passes stays root's while it is used. False with the
    /// reason in `why` otherwise.
    static bool rootOwned(Socket socket, std::string& why);
    /// Whether the name of `socket` is not another user's: it passes as in rootOwned() or
    /// is not there (nothing listens then; a listener that appears later is checked with
    /// peerIsRoot()). False with the reason in `why` otherwise.
    static bool notForeign(Socket socket, std::string& why);
    /// Whether the peer of the connected Unix socket `fd` runs as root (SO_PEERCRED).
    static bool peerIsRoot(int fd);
};
