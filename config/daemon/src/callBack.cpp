/*
 * Keeps one process-wide set of hooks, through which code that registers a function and code that
 * calls it need not know each other. Setting a hook replaces the one before. Creation of the
 * instance is guarded against concurrent callers, but the setters and getters take no lock, so
 * hooks belong in place before other threads fetch them.
 */
#include "callBack.h"

#include <mutex>
#include <utility>

callBack* callBack::m_pInstance = nullptr;

callBack* callBack::Instance() {
    static std::once_flag created;
    std::call_once(created, [] { m_pInstance = new callBack(); });
    return m_pInstance;
}

void callBack::setBroadcastPointer(BroadcastHook hook) {
    m_broadcast = std::move(hook);
}

callBack::BroadcastHook callBack::getBroadcastPointer() const {
    return m_broadcast;
}

void callBack::setInitializePointer(InitializeHook hook) {
    m_initialize = std::move(hook);
}

callBack::InitializeHook callBack::getInitializePointer() const {
    return m_initialize;
}

void callBack::setResetConfigPointer(ResetHook hook) {
    m_resetConfig = std::move(hook);
}

callBack::ResetHook callBack::getResetConfigPointer() const {
    return m_resetConfig;
}

void callBack::setRebootDevicePointer(RebootHook hook) {
    m_rebootDevice = std::move(hook);
}

callBack::RebootHook callBack::getRebootDevicePointer() const {
    return m_rebootDevice;
}

void callBack::setReplyLaterPointer(ReplyLaterHook hook) {
    m_replyLater = std::move(hook);
}

callBack::ReplyLaterHook callBack::getReplyLaterPointer() const {
    return m_replyLater;
}
