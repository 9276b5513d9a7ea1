#pragma once

// The hooks through which the exec command handlers reach the service object and the sink
// registry without knowing them. The service object and the registry set them while
// they are constructed, before the first command runs; afterwards they are only read. A
// user takes a copy of the hook it needs and calls it; calling a hook that was never set
// throws std::bad_function_call.

#include <functional>
#include <string>

class callBack {
public:
    using BroadcastHook = std::function<void(std::string)>;   ///< emits broadcastMessage
    using InitializeHook = std::function<void(std::string)>;  ///< initialises from a file
    using ResetHook = std::function<int(std::string)>;        ///< resets every sink
    using RebootHook = std::function<void()>;                 ///< reboots the device
    /// Answers an exec call with its response text and status, from any thread.
    using ExecAnswer = std::function<void(const std::string& response, int status)>;
    /// Takes over the reply to the exec call being run on the bus thread: the call is
    /// answered only through the function returned, once, when the command's outcome is
    /// known. An empty function when no bus call is being run; the caller then answers as
    /// it returns.
    using ReplyLaterHook = std::function<ExecAnswer()>;

    /// The one holder of the process, created with empty hooks on the first call.
    static callBack* Instance();

    callBack(const callBack&) = delete;
    callBack& operator=(const callBack&) = delete;

    /// Each setter replaces its hook with a copy of the function; each getter returns an
    /// independent copy.
    void setBroadcastPointer(BroadcastHook hook);
    BroadcastHook getBroadcastPointer() const;
    void setInitializePointer(InitializeHook hook);
    InitializeHook getInitializePointer() const;
    void setResetConfigPointer(ResetHook hook);
    ResetHook getResetConfigPointer() const;
    void setRebootDevicePointer(RebootHook hook);
    RebootHook getRebootDevicePointer() const;
    void setReplyLaterPointer(ReplyLaterHook hook);
    ReplyLaterHook getReplyLaterPointer() const;

private:
    callBack() = default;

    static callBack* m_pInstance;

    BroadcastHook m_broadcast;
    InitializeHook m_initialize;
    ResetHook m_resetConfig;
    RebootHook m_rebootDevice;
    ReplyLaterHook m_replyLater;
};
