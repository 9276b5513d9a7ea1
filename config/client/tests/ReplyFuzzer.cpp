// Feeds arbitrary daemon replies to every domain object and reads all their values back:
// no reply may crash an object or throw out of it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "CertificateCfg.h"
#include "CfgStatus.h"
#include "NTPCfg.h"
#include "NetworkCfg.h"
#include "SecureNetworkCfg.h"
#include "SyslogCfg.h"
#include "VESKCfg.h"
#include "ZqLogger.h"
#include "cmAPI.h"

namespace {

// Stands in as the log printer, so the messages the objects write about bad replies cost no output
// during a run.
void discard(char*, int) {}

// A bus client whose every query is answered by the fuzz input; changes are refused.
class ReplyingClient : public cmAPI {
public:
    explicit ReplyingClient(std::string reply) : _reply(std::move(reply)) {}
    int get(std::string, std::string, std::string&) override { return CfgStatus::FAILED; }
    int set(std::string, std::string, std::string&) override { return CfgStatus::FAILED; }
    int exec(std::string, std::string, std::string, std::string&) override {
        return CfgStatus::FAILED;
    }
    int eventSubscription(std::string, std::string, cmAPICallback) override {
        return CfgStatus::FAILED;
    }
    int coastApp() override { return CfgStatus::FAILED; }
    int set(ICfgAPI*) override { return CfgStatus::FAILED; }
    // The input goes out unparsed and under an OK status, so a caller that checks only the status
    // goes on to parse it.
    int get(std::string& tree) override {
        tree = _reply;
        return CfgStatus::OK;
    }
    int exec(int&, std::string, std::string, std::string, std::string&) override {
        return CfgStatus::FAILED;
    }
    std::string checksum() override { return ""; }

private:
    std::string _reply;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The initialiser of a function-local static runs once per process, so the printer is
    // registered on the first input and not again for each later one.
    static const bool quiet = [] {
        CZqLogger("").zqLogAddPrinter("discard", discard);
        return true;
    }();
    (void)quiet;
    // The length is given explicitly because the input may hold zero bytes and has no terminator.
    const std::string reply(reinterpret_cast<const char*>(data), size);
    ReplyingClient client(reply);

    NetworkCfg network(&client);
    network.getHostname();
    // The array form of unique_ptr frees the returned arrays with delete[]; without an owner here,
    // memory would be lost on each input.
    std::unique_ptr<std::string[]> servers(network.getDNSNameservers());
    std::unique_ptr<std::string[]> search(network.getDNSSearchList());
    for (const char* name : {"eth0", "eth1"}) {
        network.getMode(name);
        network.getIP(name);
    }
    network.determineDNSprecedence();
    // The results of the changing calls are ignored, since the client refuses changes; what counts
    // is that they run on objects filled from an arbitrary reply.
    network.setDHCP("eth1");
    network.downInterface();
    network.setDNSNameservers("10.0.0.1", "", "");

    CertificateCfg certificates(&client);
    int count = 0;
    std::unique_ptr<Certificate[]> list(certificates.getListOfCertificates(count));
    Certificate found;
    certificates.getCertificateById("a", found);
    certificates.deleteAllCertificates();
    certificates.getCertificatePath();

    NTPCfg ntp(&client);
    ntp.getServerList();
    ntp.getAllowServerList();
    ntp.getDenyServerList();
    ntp.getStatusTracking();
    ntp.addServer("time.example", "3", "", NTPCfg::ENCRYPTION_NONE);
    // Here the input serves as an argument too, so the address handling meets arbitrary text and
    // not just arbitrary replies.
    ntp.deleteAllowClient(reply);
    NTPCfg::isValidAllowDenyDestination(reply);

    SecureNetworkCfg dot1x(&client);
    dot1x.getFragmentSize();
    SyslogCfg syslog(&client);
    syslog.getIP();
    syslog.getPort();
    VESKCfg identity(&client);
    identity.getDeviceName();
    identity.getVersion();
    // A finding shows as a crash or an escaping exception, not through this value; libFuzzer
    // expects 0 for an input that ran normally.
    return 0;
}
