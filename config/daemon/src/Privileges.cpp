/*
 * Changes the process's effective user id, with one mutex deciding which thread may hold root.
 */
#include "Privileges.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "ZqLogger.h"

namespace {

CZqLogger logger("Corvane");

}  // namespace

std::recursive_mutex& Privileges::rootHolder() {
    // Recursive, so that a ROOT scope inside a RootCall on the same thread does not block itself.
    static std::recursive_mutex holder;
    return holder;
}

bool Privileges::become(uid_t user) {
    if (geteuid() == user) return true;
    if (seteuid(user) == 0) return true;
    logger.zqError("Corvane cannot change its effective user id to %u: %s",
                   static_cast<unsigned>(user), strerror(errno));
    return false;
}

Privileges::RootCall::RootCall() : m_hold(rootHolder()) {
    become(ROOT);
}

Privileges::RootCall::~RootCall() {
    // Runs before m_hold is released, so the id is lowered before a waiting thread can raise it.
    become(SERVICE_USER);
}

Privileges::Scope::Scope(uid_t user) : m_hold(rootHolder(), std::defer_lock) {
    // Locked before the id is read; otherwise m_previous could record another thread's root.
    if (user == ROOT) m_hold.lock();
    m_previous = geteuid();
    become(user);
}

Privileges::Scope::~Scope() {
    become(m_previous);
}
