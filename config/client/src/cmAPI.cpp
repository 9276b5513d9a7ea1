#include "cmAPI.h"

#include "DbusManager.h"
#include "FAPI.h"

namespace {

// The bus client of the process. When the application set up the dispatcher or the
// connection through DbusManager itself, init() yields nothing and its connection is used.
cmAPI* createBusClient() {
    DbusManager* manager = DbusManager::getInstance();
    DBus::Connection* connection = manager->init();
    if (connection == nullptr) connection = manager->getBus();
    if (connection == nullptr) {
        DBus::_init_threading();
        manager->setBusConnection(nullptr, false);
        connection = manager->getBus();
    }
    try {
        return new FAPI(*connection);
    } catch (const FAPI::AccessRefused&) {
        return nullptr;  // final: logged by the proxy, and no later call asks again
    }
}

}  // namespace

cmAPI* cmAPI::instance() {
    // Initialised once, also under concurrent first calls; never destroyed.
    static cmAPI* const client = createBusClient();
    return client;
}

extern "C" cmAPI* getCMApi() {
    return cmAPI::instance();
}
