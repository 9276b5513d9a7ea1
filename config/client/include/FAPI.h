#pragma once

// The one implementation of cmAPI: a proxy of the daemon's bus interface on the system bus.

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>

#include "ConfigManagerProxy.h"
#include "cmAPI.h"

class FAPI : public com::velmor::video::ConfigManager_proxy,
             public DBus::ObjectProxy,
             public cmAPI {
public:
    /// Thrown by the constructor when the bus refuses this process access to the daemon.
    class AccessRefused : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    /// A proxy of the daemon's object on `connection`; returns once the daemon answered.
    /// Throws AccessRefused when the bus refuses the call (a caller that is not root).
    explicit FAPI(DBus::Connection& connection);
    ~FAPI() override;
    FAPI(const FAPI&) = delete;
    FAPI& operator=(const FAPI&) = delete;

    /// Called on the dispatch thread for each broadcast: hands it to the stored callback.
    void broadcastMessage(const std::string& message) override;

    int get(std::string tree, std::string data, std::string& response) override;
    int set(std::string tree, std::string data, std::string& response) override;
    int exec(std::string cmd, std::string path, std::string params,
             std::string& response) override;
    int eventSubscription(std::string event, std::string filter,
                          cmAPICallback callback) override;
    int coastApp() override;
    int set(ICfgAPI* object) override;
    int get(std::string& tree) override;
    int exec(int& status, std::string cmd, std::string path, std::string params,
             std::string& response) override;
    std::string checksum() override;

    /// Asks the daemon for its version until it answers. 0: without limit, once a second;
    /// k >= 1: at most k attempts back to back. A negative count makes one attempt. Each
    /// distinct failure is logged once. An access refusal is final: logged, no further
    /// attempt. True when the daemon answered.
    bool checkAvailability(int attempts);
    /// One bus call for the request word "set" (updateConfig: its status), "get" (the
    /// reply without tabs and line feeds, 0) or "checksum" (the reply; -1 when it is "0").
    /// Any other word sends nothing and gives -1. Bus errors pass as exceptions.
    int sendToService(std::string word, std::string text, std::string& reply);
    /// The bus method exec; 0 when the daemon reported status 0, else -1 (also for an empty
    /// command word, which sends nothing and leaves status and response alone).
    int sendExecToService(int& status, std::string cmd, std::string path, std::string params,
                          std::string& response);

private:
    /// Sends each call of the generated proxy and waits for its reply: a change
    /// (updateConfig) or an exec command as long as the daemon may take to answer it, any
    /// other call the bus's default time.
    DBus::Message _invoke_method(DBus::CallMessage& call) override;
    /// Asks the bus for the daemon's broadcasts and for the changes of its name's owner,
    /// then learns the current owner; on the subscribing thread, once per proxy.
    void subscribe();
    /// Handler of the broadcast signal: hands on what the daemon's current connection sent
    /// (to broadcastMessage) and drops, with a warning, any other sender's signal.
    void daemonSignal(const DBus::SignalMessage& signal);
    /// Connection filter: follows the bus's NameOwnerChanged of the daemon's name. Never
    /// takes the message from other handlers.
    bool ownerChanged(const DBus::Message& message);
    /// Records `owner` (empty: nobody) as the daemon's connection. `latest` marks news from
    /// the bus, which always wins; an answer to our own question does not replace such news.
    void setDaemonOwner(const std::string& owner, bool latest);

    std::atomic<cmAPICallback> _callback;  ///< broadcast receiver; swapped without a lock
    std::once_flag _subscribed;            ///< subscribe() has run
    bool _matching = false;                ///< subscribe() added its match rules
    DBus::MessageSlot _ownerFilter;        ///< ownerChanged, registered on the connection
    std::mutex _ownerLock;                 ///< guards the two below
    bool _ownerNews = false;               ///< a NameOwnerChanged of the daemon's name came
    std::string _daemonOwner;              ///< unique name owning the daemon's name, or empty
};
