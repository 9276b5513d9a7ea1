#pragma once

// The daemon's effective user id. It serves as SERVICE_USER and takes ROOT only while an
// operation needs it. The id belongs to the whole process: changing it changes it for every
// thread. So that no thread lowers the id under another one's feet, one thread at a time
// holds ROOT through a RootCall or a ROOT Scope; another thread's waits until it ends.

#include <mutex>
#include <sys/types.h>

class Privileges {
public:
    Privileges() = delete;

    static constexpr uid_t ROOT = 0;
    static constexpr uid_t SERVICE_USER = 65534;  ///< the daemon's user ("nobody")

    /// Makes `user` the effective user id. False, with the refusal logged, when the system
    /// refused (the id is then unchanged).
    static bool become(uid_t user);

    /// ROOT for one bus method: raised when the method begins, SERVICE_USER again when it
    /// ends, whatever the id was before.
    class RootCall {
    public:
        RootCall();
        ~RootCall();
        RootCall(const RootCall&) = delete;
        RootCall& operator=(const RootCall&) = delete;

    private:
        std::unique_lock<std::recursive_mutex> m_hold;
    };

    /// `user` is the effective user id while the scope lives; the id found when it began is
    /// restored when it ends, whatever happened in between. Scopes nest: work done inside a
    /// bus method keeps the method's id once the scope ends. A ROOT scope on a thread of its
    /// own (a firmware upgrade, say) hands the service user back when it ends.
    class Scope {
    public:
        explicit Scope(uid_t user);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::unique_lock<std::recursive_mutex> m_hold;
        uid_t m_previous;
    };

private:
    /// Held by whichever thread has raised the id.
    static std::recursive_mutex& rootHolder();
};
