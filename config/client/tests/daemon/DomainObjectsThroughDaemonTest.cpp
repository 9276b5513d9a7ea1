// Each domain object against the installed daemon and the real sinks: a change made through
// the object reaches the sink's file on its real path and the object's refresh reads it
// back; a change the daemon refuses is reported as a failure, the object's values go back
// to those it last read, and the refused value never travels with a later change.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Certificate.h"
#include "CertificateCfg.h"
#include "CfgStatus.h"
#include "ConfigConstants.h"
#include "FakeCommands.h"
#include "InstalledDaemonTest.h"
#include "NTPCfg.h"
#include "NetworkCfg.h"
#include "SecureNetworkCfg.h"
#include "SyslogCfg.h"
#include "TestPki.h"
#include "VESKCfg.h"

namespace {

using quessae2e::InstalledDaemonTest;

// Expected interfaces files below start with this text. They are compared byte for byte, so the
// two empty lines after the loopback stanza count.
const std::string kLoopback = "auto lo\niface lo inet loopback\n\n\n";
// Compared as an ordered list: the interfaces must go down before they come up, and one addressing
// change may cause only one restart.
const std::vector<std::string> kNetworkRestart = {"ifdown -a", "ifup -a"};
const std::string kSupplicantRestart = "systemctl restart wpa_supplicant";

// The line feed stays in the result: "a\nb" gives "a\n". Text without a line feed gives an empty
// string, because npos + 1 wraps around to 0.
std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n') + 1);
}

// The form in which the certificate sink stores a PEM text: the base64 body on one line,
// no line feed after the footer.
std::string storedPem(std::string pem) {
    // Expects a header line and a footer; without "-----END" the substr calls below would throw.
    // As an example, "-----BEGIN X-----\nAB\nCD\n-----END X-----\n" becomes "-----BEGIN
    // X-----\nABCD\n-----END X-----".
    const size_t bodyStart = pem.find('\n') + 1;
    const size_t footer = pem.find("-----END");
    std::string body = pem.substr(bodyStart, footer - bodyStart);
    // std::remove only moves the kept characters to the front and returns the new end; the erase
    // cuts off what is left behind it.
    body.erase(std::remove(body.begin(), body.end(), '\n'), body.end());
    std::string footerLine = pem.substr(footer);
    // back() is undefined on an empty string, hence the check first. Only one line feed is taken
    // off.
    if (!footerLine.empty() && footerLine.back() == '\n') footerLine.pop_back();
    return pem.substr(0, bodyStart) + body + "\n" + footerLine;
}

// Takes ownership of an array made with new[], as the DNS getters return it, and copies it into a
// vector that can be compared in one go. The array must hold at least count strings. It is
// released when owned goes out of scope, after the returned vector has been built, and also if the
// copying throws.
std::vector<std::string> listOf(const std::string* items, int count) {
    const std::unique_ptr<const std::string[]> owned(items);
    return std::vector<std::string>(items, items + count);
}

// Adds nothing to the base fixture; it gives these tests a suite name of their own and serves as
// the base of the certificate fixture below.
class DomainObjectsThroughDaemon : public InstalledDaemonTest {};

// Checks each change twice, through the object's getters and in the daemon's stored document, so
// that a value held only in the object's memory would not pass.
TEST_F(DomainObjectsThroughDaemon, IdentityNamesAndReadOnlyValues) {
    VESKCfg identity(api);
    EXPECT_EQ(identity.getSerialNumber(), "Serial Number: 1.3.2");
    // The getter keeps the line feed that ends the first line of /proc/version, which is why
    // firstLine keeps it too.
    EXPECT_EQ(identity.getVersion(), firstLine(readFile("/proc/version")));
    EXPECT_EQ(identity.getDeviceName(), "");

    // The outcome of these two setters is not looked at here; the getters and the stored document
    // below show whether they took effect.
    identity.setDeviceName("cam-7");
    identity.setVenueName("arena");
    EXPECT_EQ(identity.getDeviceName(), "cam-7");
    EXPECT_EQ(identity.getVenueName(), "arena");
    // The whole document is compared: names not yet set are present as empty strings, and the
    // read-only serial number and version must not be stored.
    EXPECT_EQ(storedData("vesk"), parse(R"({"name": "cam-7", "location": "", "venue": "arena",
                                            "description": ""})"));

    // Refused by the sink's schema: no control characters.
    EXPECT_EQ(identity.setPropValue("two\nlines", "location"), CfgStatus::FAILED);
    // The object held the refused text only for the attempt and is back at the empty value. The
    // accepted description change that follows must then store an empty location as well.
    EXPECT_EQ(identity.getDeviceLocation(), "");
    EXPECT_EQ(identity.setPropValue("main entrance", "description"), CfgStatus::OK);
    EXPECT_EQ(storedData("vesk"), parse(R"({"name": "cam-7", "location": "", "venue": "arena",
                                            "description": "main entrance"})"));

    // A second object has no memory of the changes above, so what it returns must have come from
    // the daemon.
    VESKCfg other(api);
    EXPECT_EQ(other.getDeviceName(), "cam-7");
    EXPECT_EQ(other.getDeviceDescription(), "main entrance");
}

// Follows the debug access from switching on to switching off, checking both the key file and the
// commands run. The command log accumulates, so it is cleared between the steps to tie each
// expected list to one call.
TEST_F(DomainObjectsThroughDaemon, IdentitySshDebugAccess) {
    VESKCfg identity(api);
    const std::string key = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIE0123456789 operator@site";
    EXPECT_EQ(identity.enableSSH(key), CfgStatus::OK);
    // The key is passed without a line feed and the daemon adds one, giving a file with one key
    // per line.
    EXPECT_EQ(readFile(SSH_AUTHORIZED_KEY_PATH), key + "\n");
    EXPECT_EQ(commands(), std::vector<std::string>{"systemctl start dropbear.socket"});
    clearCommands();
    EXPECT_EQ(identity.disableSSH(VESKCfg::NO_REBOOT), CfgStatus::OK);
    EXPECT_FALSE(exists(SSH_AUTHORIZED_KEY_PATH));
    EXPECT_EQ(commands(), std::vector<std::string>{"systemctl stop dropbear.socket"});
    clearCommands();
    // The key file is already gone at this point. With REBOOT the log holds the forced reboot
    // alone, with no second stop of the socket.
    EXPECT_EQ(identity.disableSSH(VESKCfg::REBOOT), CfgStatus::OK);
    EXPECT_EQ(commands(), std::vector<std::string>{"reboot -f"});
}

// The steps build on each other: every expected file includes what the earlier calls set, which
// shows that a change to one setting or interface keeps the others.
TEST_F(DomainObjectsThroughDaemon, NetworkAddressingHostNameAndResolver) {
    NetworkCfg network(api);
    EXPECT_EQ(network.getMode("eth0"), "dhcp");

    ASSERT_EQ(network.setHostname("lobby-cam"), CfgStatus::OK);
    EXPECT_EQ(readFile(HOSTNAME_FILE), "lobby-cam\n");
    EXPECT_EQ(network.getHostname(), "lobby-cam");
    // A host name change must leave the interfaces file as it was; only addressing changes rewrite
    // it.
    EXPECT_EQ(readFile(INTERFACES_FILE), OLD_INTERFACES);

    // Drops whatever the host name change ran, so the restart expected below belongs to setStatic
    // alone.
    clearCommands();
    ASSERT_EQ(network.setStatic("10.99.0.1", "255.255.255.0", "10.99.0.254", "eth0"),
              CfgStatus::OK);
    // The old content is replaced as a whole. An interface that is switched off gets no stanza, so
    // eth1 does not appear.
    EXPECT_EQ(readFile(INTERFACES_FILE),
              kLoopback + "auto eth0\niface eth0 inet static\n\taddress 10.99.0.1\n"
                          "\tnetmask 255.255.255.0\n\tgateway 10.99.0.254\n\n");
    EXPECT_EQ(commands(), kNetworkRestart);
    EXPECT_EQ(network.getMode("eth0"), "static");
    EXPECT_EQ(network.getGateway("eth0"), "10.99.0.254");

    // Unused places are passed as empty strings and leave no line in the resolver file: three
    // arguments give two nameserver lines here. The servers and the search list are set by
    // separate calls, and the second must keep what the first one stored. The search line ends in
    // a space because each domain is followed by one.
    ASSERT_EQ(network.setDNSNameservers("10.0.0.1", "10.0.0.2", ""), CfgStatus::OK);
    ASSERT_EQ(network.setDNSSearch("a.example", "b.example", "", "", "", ""), CfgStatus::OK);
    EXPECT_EQ(readFile(RESOLV_CONF_FILE),
              "search a.example b.example \nnameserver 10.0.0.1\nnameserver 10.0.0.2\n");
    // The list has a fixed length, with unused places empty. The extra parentheses around the
    // vector are needed because the preprocessor would take the commas inside the braces as
    // separators of macro arguments.
    EXPECT_EQ(listOf(network.getDNSNameservers(), NetworkCfg::NAMESERVER_COUNT),
              (std::vector<std::string>{"10.0.0.1", "10.0.0.2", ""}));

    clearCommands();
    // Adding eth1 writes the static eth0 stanza again unchanged, ahead of the new one.
    ASSERT_EQ(network.setDHCP("eth1"), CfgStatus::OK);
    EXPECT_EQ(readFile(INTERFACES_FILE),
              kLoopback + "auto eth0\niface eth0 inet static\n\taddress 10.99.0.1\n"
                          "\tnetmask 255.255.255.0\n\tgateway 10.99.0.254\n\n"
                          "auto eth1\niface eth1 inet dhcp\n\n");
    EXPECT_EQ(commands(), kNetworkRestart);
    // The call takes no interface name; it removes eth1 and leaves the static eth0 alone. An
    // interface that is off reports an empty mode.
    ASSERT_EQ(network.downInterface(), CfgStatus::OK);
    EXPECT_EQ(network.getMode("eth1"), "");
    EXPECT_EQ(readFile(INTERFACES_FILE),
              kLoopback + "auto eth0\niface eth0 inet static\n\taddress 10.99.0.1\n"
                          "\tnetmask 255.255.255.0\n\tgateway 10.99.0.254\n\n");
    // Switched on again so that the new object below has a second interface to read back.
    ASSERT_EQ(network.setDHCP("eth1"), CfgStatus::OK);

    // A new object reads everything back from the daemon.
    NetworkCfg other(api);
    EXPECT_EQ(other.getHostname(), "lobby-cam");
    EXPECT_EQ(other.getIP("eth0"), "10.99.0.1");
    EXPECT_EQ(other.getSubnet("eth0"), "255.255.255.0");
    EXPECT_EQ(other.getMode("eth1"), "dhcp");
    EXPECT_EQ(listOf(other.getDNSSearchList(), NetworkCfg::SEARCH_DOMAIN_COUNT),
              (std::vector<std::string>{"a.example", "b.example", "", "", "", ""}));
    EXPECT_EQ(storedData("network")["hostname"], "lobby-cam");
}

// A change whose ifdown and ifup take 20 s each, longer together than the bus's default
// wait for a reply (25 s), and a command whose systemctl takes 26 s: each call returns the
// daemon's outcome, and both took effect.
TEST_F(DomainObjectsThroughDaemon, SlowChangesAndCommandsReturnTheirOutcome) {
    {
        // The inner block ends the life of both fakes and of the network object before the next
        // step, so the address is then read by an object that took no part in the change.
        const zqtest::FakeHang down("ifdown", 20);
        const zqtest::FakeHang up("ifup", 20);
        NetworkCfg network(api);
        // Starts as FAILED so that a call that throws fails the comparison as well.
        // EXPECT_NO_THROW does not end the test, and the variable would otherwise be read without
        // a value.
        int changed = CfgStatus::FAILED;
        EXPECT_NO_THROW(
            changed = network.setStatic("10.99.0.7", "255.255.255.0", "10.99.0.254", "eth0"));
        EXPECT_EQ(changed, CfgStatus::OK);
    }
    EXPECT_EQ(NetworkCfg(api).getIP("eth0"), "10.99.0.7");

    const zqtest::FakeHang start("systemctl", 26, "start");
    VESKCfg identity(api);
    const std::string key = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIE0123456789 operator@site";
    int enabled = CfgStatus::FAILED;
    EXPECT_NO_THROW(enabled = identity.enableSSH(key));
    EXPECT_EQ(enabled, CfgStatus::OK);
    EXPECT_EQ(readFile(SSH_AUTHORIZED_KEY_PATH), key + "\n");
    // The log was not cleared between the two halves, so it must list the commands of both changes
    // in order and once each; a change carried out twice after a long wait would show up as extra
    // entries.
    EXPECT_EQ(commands(), (std::vector<std::string>{"ifdown -a", "ifup -a",
                                                    "systemctl start dropbear.socket"}));
}

// Walks through one chrony configuration step by step. Servers and clients go to the configuration
// file and keys to a separate file, so the two are checked separately.
TEST_F(DomainObjectsThroughDaemon, TimeServersKeysAndTheOwnServer) {
    NTPCfg ntp(api);
    EXPECT_TRUE(ntp.getServerList().empty());

    // One call writes to both files: the key under its number 3 in the key file, and "key 3" in
    // the server's line as the reference to it.
    ASSERT_EQ(ntp.addServer("10.0.0.5", "3", "KeyText", NTPCfg::ENCRYPTION_SHA1), CfgStatus::OK);
    EXPECT_EQ(readFile(CHRONY_KEYS_PATH), "3 SHA1 KeyText\n");
    // The file holds keys in plain text, so only its owner may read it.
    EXPECT_EQ(modeOf(CHRONY_KEYS_PATH), 0600);
    // Without a key number the server's line has no key part, and the key file gets no entry, as
    // the next comparison of that file shows.
    ASSERT_EQ(ntp.addServer("time.example.com", "", "", NTPCfg::ENCRYPTION_NONE), CfgStatus::OK);
    EXPECT_EQ(readFile(CHRONY_CONF_PATH),
              "server 10.0.0.5 iburst key 3 maxpoll 10 minpoll 6\n"
              "server time.example.com iburst maxpoll 10 minpoll 6\n");
    EXPECT_EQ(ntp.getServerList(), (std::vector<std::string>{"10.0.0.5", "time.example.com"}));

    // These 40 hexadecimal digits are written with chrony's HEX: prefix, while "KeyText" above was
    // written as it stands.
    const std::string hexKey = "0123456789abcdef0123456789abcdef01234567";
    ASSERT_EQ(ntp.addKeys("5", hexKey, NTPCfg::ENCRYPTION_MD5), CfgStatus::OK);
    EXPECT_EQ(readFile(CHRONY_KEYS_PATH), "3 SHA1 KeyText\n5 MD5 HEX:" + hexKey + "\n");
    // Deleting by number removes just that line; key 5 keeps its place and its prefix.
    ASSERT_EQ(ntp.deleteKeys("3"), CfgStatus::OK);
    EXPECT_EQ(readFile(CHRONY_KEYS_PATH), "5 MD5 HEX:" + hexKey + "\n");

    ASSERT_EQ(ntp.deleteServer("10.0.0.5"), CfgStatus::OK);
    EXPECT_EQ(ntp.getServerList(), std::vector<std::string>{"time.example.com"});
    EXPECT_EQ(readFile(CHRONY_CONF_PATH), "server time.example.com iburst maxpoll 10 minpoll 6\n");

    // Client rules are refused with a code of their own until the device's own server is enabled,
    // so enableServer has to come first.
    EXPECT_EQ(ntp.addAllowClient("192.168.1.0/24"), NTPCfg::SERVER_NOT_ENABLED);
    ASSERT_EQ(ntp.enableServer(true), CfgStatus::OK);
    ASSERT_EQ(ntp.addAllowClient("192.168.1.0/24"), CfgStatus::OK);
    ASSERT_EQ(ntp.addDenyClient("10.0.0.0/8"), CfgStatus::OK);
    EXPECT_EQ(ntp.getAllowServerList(), std::vector<std::string>{"192.168.1.0/24"});
    EXPECT_EQ(ntp.getDenyServerList(), std::vector<std::string>{"10.0.0.0/8"});
    // The bare "allow" comes from enableServer; the rules for single networks follow it, below the
    // servers.
    EXPECT_EQ(readFile(CHRONY_CONF_PATH),
              "server time.example.com iburst maxpoll 10 minpoll 6\n"
              "allow\nallow 192.168.1.0/24\ndeny 10.0.0.0/8\n");
    ASSERT_EQ(ntp.deleteAllowClient("192.168.1.0/24"), CfgStatus::OK);
    EXPECT_TRUE(ntp.getAllowServerList().empty());

    // The clock is set by the sandbox's recording chronyc; nothing of it is stored.
    const Json::Value stored = storedData("ntp");
    clearCommands();
    // The arguments are month, day, year, hour, minute and second. Month and day differ, so
    // swapping them would give 2024-02-01 instead of 2024-01-02. Manual mode has to be switched on
    // first, since chrony accepts settime only then.
    ASSERT_EQ(ntp.setTime(1, 2, 2024, 3, 4, 5), CfgStatus::OK);
    EXPECT_EQ(commands(), (std::vector<std::string>{"chronyc manual on",
                                                    "chronyc settime 2024-01-02 03:04:05"}));
    EXPECT_EQ(storedData("ntp"), stored);
    clearCommands();
    // The empty answer alone would not show that anything was asked; the recorded command does.
    EXPECT_EQ(ntp.getStatusSources(), "");
    EXPECT_EQ(commands(), std::vector<std::string>{"chronyc sources"});
    // The key text passed to addServer must not turn up in the daemon's log.
    EXPECT_EQ(daemon->log().find("KeyText"), std::string::npos);
}

TEST_F(DomainObjectsThroughDaemon, RemoteLoggingDestinations) {
    SyslogCfg syslog(api);
    EXPECT_EQ(syslog.getIP(), "");

    // The port is text, both in the call and in the stored document.
    ASSERT_EQ(syslog.setDestination("10.0.0.9", "514", SyslogCfg::AUTH_UDP), CfgStatus::OK);
    EXPECT_EQ(syslog.getIP(), "10.0.0.9");
    EXPECT_EQ(syslog.getPort(), "514");
    EXPECT_EQ(readFile(SYSLOG_NG_CONF_PATH),
              "destination d_remoteserver { udp(\"10.0.0.9\" port(514) log_fifo_size(1000)); };\n"
              "log { source(s_src); filter(f_server); destination(d_remoteserver); };\n");
    ASSERT_EQ(syslog.setDestination("logs.example.com", "6514", SyslogCfg::AUTH_TLS),
              CfgStatus::OK);
    EXPECT_EQ(syslog.getIP(), "logs.example.com");
    // The list holds one entry: a second setDestination replaces the first destination and does
    // not add to it. The mode is stored as a number, 1 for AUTH_TLS.
    EXPECT_EQ(storedData("syslog-ng")["destination"],
              parse(R"([{"authmode": 1, "ip": "logs.example.com", "port": "6514"}])"));

    // The released destination switches remote logging off: nothing is stored or written.
    ASSERT_EQ(syslog.releaseDestination(), CfgStatus::OK);
    EXPECT_EQ(syslog.getIP(), "");
    EXPECT_EQ(syslog.getPort(), "");
    EXPECT_EQ(readFile(SYSLOG_NG_CONF_PATH), "");
    // An empty array is not equal to null in jsoncpp, so the member must still be there as an
    // empty list and not be missing.
    EXPECT_EQ(storedData("syslog-ng")["destination"], Json::Value(Json::arrayValue));
}

// Certificates installed through the object are what 802.1X and remote logging with client
// certificates then find on the device.
class CertificatesThroughDaemon : public DomainObjectsThroughDaemon {
protected:
    // The base class comes first, then the key material in order of dependence: the authority's
    // key, its certificate, the device key, and last the device certificate, which the authority
    // signs. The returned texts are kept for building certificates and for comparing the installed
    // files.
    void SetUp() override {
        DomainObjectsThroughDaemon::SetUp();
        pki.makeKey("ca.key");
        caText = pki.selfSigned("ca.pem", "ca.key", "/O=Velmor/CN=Site CA", 365);
        keyText = pki.makeKey("device.key");
        certificateText =
            pki.issued("device.pem", "device.key", "/O=Velmor/CN=camera-7", "ca.pem", "ca.key");
    }

    // Sets no key: an authority is installed only to check others against, so its private key
    // stays with the test.
    Certificate authority(const std::string& id) const {
        Certificate certificate;
        certificate.setId(id);
        certificate.setDomain(CERT_DOMAIN_AUTHORITY);
        certificate.setFormat(CERT_FORMAT_PEM);
        certificate.setCertificateValue(caText);
        return certificate;
    }
    // Starts from an authority to take over the id and the PEM format. The domain and the
    // certificate text must then be overwritten, or the object would still carry the authority's;
    // the key is what it has in addition.
    Certificate identity(const std::string& id, CertificateDomain domain) const {
        Certificate certificate = authority(id);
        certificate.setDomain(domain);
        certificate.setCertificateValue(certificateText);
        certificate.setKeyValue(keyText);
        return certificate;
    }

    // A member, so that its files outlive SetUp: the tests later issue further certificates with
    // ca.key and read fields of device.pem.
    zqtest::TestPki pki;
    std::string caText, keyText, certificateText;
};

// Follows three certificates through adding, listing, renewal and deletion, comparing the
// installed files and the object's answers after each stage.
TEST_F(CertificatesThroughDaemon, InstalledReadBackAndRemoved) {
    CertificateCfg certificates(api);
    EXPECT_EQ(certificates.getCertificatePath(), CERTS_DIR);

    ASSERT_EQ(certificates.addCertificate(authority("site-ca")), CfgStatus::OK);
    ASSERT_EQ(certificates.addCertificate(identity("dot1x", CERT_DOMAIN_DOT1X)), CfgStatus::OK);
    ASSERT_EQ(certificates.addCertificate(identity("syslog", CERT_DOMAIN_SYSLOG)), CfgStatus::OK);
    // Installed files hold the PEM text byte for byte; only the stored document uses the form that
    // storedPem builds, as the end of this test shows.
    EXPECT_EQ(readFile(CA_BUNDLE_PATH), caText);
    EXPECT_EQ(readFile(DOT1X_CLIENT_CERT_PATH), certificateText);
    EXPECT_EQ(readFile(DOT1X_CLIENT_KEY_PATH), keyText);
    // The private key may be read by its owner only.
    EXPECT_EQ(modeOf(DOT1X_CLIENT_KEY_PATH), 0600);
    EXPECT_EQ(readFile(SYSLOG_CLIENT_CERT_PATH), certificateText);
    EXPECT_EQ(readFile(SYSLOG_CLIENT_KEY_PATH), keyText);

    // The sink fills in what it read from each certificate.
    int count = 0;
    // The list is an array made with new[] that the caller owns, and count receives its length.
    // The smart pointer releases it even when the ASSERT below leaves the test early.
    const std::unique_ptr<Certificate[]> list(certificates.getListOfCertificates(count));
    ASSERT_EQ(count, 3);
    // The list does not follow the order of adding: site-ca was added first and comes last. Code
    // that needs a certain certificate should ask for its id rather than rely on a position.
    EXPECT_EQ(list[0].getId(), "dot1x");
    EXPECT_EQ(list[0].getSubject(), "/O=Velmor/CN=camera-7");
    EXPECT_EQ(list[0].getIssuer(), "/O=Velmor/CN=Site CA");
    EXPECT_EQ(list[0].getNotAfterDate(), pki.field("device.pem", "-enddate"));
    EXPECT_EQ(list[2].getId(), "site-ca");
    EXPECT_EQ(list[2].getSubject(), "/O=Velmor/CN=Site CA");

    // A renewed identity replaces the installed files.
    Certificate renewed = identity("dot1x", CERT_DOMAIN_DOT1X);
    // The new key must exist before the certificate is issued for it, and both go into the object
    // together, because a certificate only works with its own key.
    renewed.setKeyValue(pki.makeKey("renewed.key"));
    renewed.setCertificateValue(pki.issued("renewed.pem", "renewed.key",
                                           "/O=Velmor/CN=camera-7b", "ca.pem", "ca.key"));
    ASSERT_EQ(certificates.updateCertificate(renewed), CfgStatus::OK);
    EXPECT_EQ(readFile(DOT1X_CLIENT_CERT_PATH), renewed.getCertificateValue());
    EXPECT_EQ(readFile(DOT1X_CLIENT_KEY_PATH), renewed.getKeyValue());
    Certificate found;
    ASSERT_EQ(certificates.getCertificateById("dot1x", found), CfgStatus::OK);
    EXPECT_EQ(found.getSubject(), "/O=Velmor/CN=camera-7b");

    ASSERT_EQ(certificates.deleteCertificateById("syslog"), CfgStatus::OK);
    EXPECT_FALSE(exists(SYSLOG_CLIENT_CERT_PATH));
    EXPECT_FALSE(exists(SYSLOG_CLIENT_KEY_PATH));
    EXPECT_EQ(certificates.getCertificateById("syslog", found), CertificateCfg::NOT_FOUND);
    // Deleting one identity removes its two files and leaves those of the other, here already the
    // renewed ones.
    EXPECT_EQ(readFile(DOT1X_CLIENT_KEY_PATH), renewed.getKeyValue());

    CertificateCfg other(api);
    EXPECT_EQ(other.getCertificateById("site-ca", found), CfgStatus::OK);
    EXPECT_EQ(found.getCertificateValue(), storedPem(caText));
}

TEST_F(CertificatesThroughDaemon, SecureNetworkAndRemoteLoggingWithClientCertificates) {
    SecureNetworkCfg secure(api);
    SyslogCfg syslog(api);
    // Without installed certificates both calls fail with a code that names what is absent. The
    // same calls with the same arguments succeed further down, so the certificates alone make the
    // difference.
    EXPECT_EQ(secure.setTLS("camera-7", 1343), SecureNetworkCfg::TLS_FILES);
    EXPECT_EQ(syslog.setDestination("logs.example.com", "6514", SyslogCfg::AUTH_TLS_CLIENT_CERT),
              SyslogCfg::NO_CLIENT_KEY);

    CertificateCfg certificates(api);
    ASSERT_EQ(certificates.addCertificate(authority("site-ca")), CfgStatus::OK);
    ASSERT_EQ(certificates.addCertificate(identity("dot1x", CERT_DOMAIN_DOT1X)), CfgStatus::OK);
    ASSERT_EQ(certificates.addCertificate(identity("syslog", CERT_DOMAIN_SYSLOG)), CfgStatus::OK);

    // Leaves only the supplicant restart caused by setTLS in the log.
    clearCommands();
    ASSERT_EQ(secure.setTLS("camera-7", 1343), CfgStatus::OK);
    // The paths are written out instead of taken from the constants, so a changed constant shows
    // up here. TLS identifies the device by certificate and key, so the block has no password
    // line.
    EXPECT_EQ(
        readFile(WPA_SUPPLICANT_CONF_PATH),
        "network={\n\tkey_mgmt=IEEE8021X\n\teap=TLS\n\tidentity=\"camera-7\"\n"
        "\tca_cert=\"/etc/ssl/certs/ca-certificates.crt\"\n"
        "\tclient_cert=\"/etc/ssl/certs/8021x/client.pem\"\n"
        "\tprivate_key=\"/etc/ssl/certs/8021x/private/client.key\"\n\tfragment_size=1343\n}\n");
    EXPECT_EQ(modeOf(WPA_SUPPLICANT_CONF_PATH), 0600);
    EXPECT_EQ(commands(), std::vector<std::string>{kSupplicantRestart});
    EXPECT_EQ(secure.getEAP(), "TLS");
    EXPECT_EQ(secure.getFragmentSize(), 1343);

    ASSERT_EQ(syslog.setDestination("logs.example.com", "6514", SyslogCfg::AUTH_TLS_CLIENT_CERT),
              CfgStatus::OK);
    // TLS uses the network() driver, where plain UDP uses udp(). The key and certificate named are
    // the pair installed under the syslog domain, not the 802.1X one.
    EXPECT_EQ(readFile(SYSLOG_NG_CONF_PATH),
              "destination d_remoteserver { network(\"logs.example.com\" port(6514) "
              "transport(\"tls\") tls(ca-dir(\"/etc/ssl/certs/\") "
              "key-file(\"/etc/ssl/certs/syslog/private/client_k.pem\") "
              "cert-file(\"/etc/ssl/certs/syslog/client_c.pem\") "
              "peer-verify(required-trusted))); };\n"
              "log { source(s_src); filter(f_server); destination(d_remoteserver); };\n");
    EXPECT_EQ(syslog.getIP(), "logs.example.com");
}

// Switches one object from method to method. Each call must write the network block anew, with no
// settings left over from the method before.
TEST_F(CertificatesThroughDaemon, SecureNetworkMethods) {
    CertificateCfg certificates(api);
    // PEAP and TTLS name the CA bundle in ca_cert, so an authority is installed first.
    ASSERT_EQ(certificates.addCertificate(authority("site-ca")), CfgStatus::OK);
    SecureNetworkCfg secure(api);
    EXPECT_EQ(secure.getKeyManagement(), "NONE");

    ASSERT_EQ(secure.setPEAP("camera-7", "secret"), CfgStatus::OK);
    EXPECT_EQ(readFile(WPA_SUPPLICANT_CONF_PATH),
              "network={\n\tkey_mgmt=IEEE8021X\n\teap=PEAP\n\tidentity=\"camera-7\"\n"
              "\tpassword=\"secret\"\n\tca_cert=\"/etc/ssl/certs/ca-certificates.crt\"\n"
              "\tphase1=\"peaplabel=0\"\n\tphase2=\"auth=MSCHAPv2\"\n}\n");
    EXPECT_EQ(secure.getPhase2(), "auth=MSCHAPv2");
    ASSERT_EQ(secure.setTTLS("camera-7", "secret", SecureNetworkCfg::TTLS_PHASE2_PAP),
              CfgStatus::OK);
    // The phase1 line of PEAP is gone, and the inner method is written as plain "PAP" without the
    // "auth=" that PEAP uses.
    EXPECT_EQ(readFile(WPA_SUPPLICANT_CONF_PATH),
              "network={\n\tkey_mgmt=IEEE8021X\n\teap=TTLS\n\tidentity=\"camera-7\"\n"
              "\tpassword=\"secret\"\n\tca_cert=\"/etc/ssl/certs/ca-certificates.crt\"\n"
              "\tphase2=\"PAP\"\n}\n");
    ASSERT_EQ(secure.setMD5("camera-7", "secret"), CfgStatus::OK);
    EXPECT_EQ(readFile(WPA_SUPPLICANT_CONF_PATH),
              "network={\n\tkey_mgmt=IEEE8021X\n\teap=MD5\n\tidentity=\"camera-7\"\n"
              "\tpassword=\"secret\"\n}\n");
    // MD5 uses no server certificate, so the path set for TTLS must be gone from the object as
    // well as from the file.
    EXPECT_EQ(secure.getCACert(), "");
    ASSERT_EQ(secure.disableDOT1X(), CfgStatus::OK);
    EXPECT_EQ(readFile(WPA_SUPPLICANT_CONF_PATH), "network={\n\tkey_mgmt=NONE\n}\n");
    // The whole document is compared: after switching off, identity and password must no longer be
    // stored.
    EXPECT_EQ(storedData("8021x"), parse(R"({"network": {"key_mgmt": "NONE"}})"));
    EXPECT_EQ(daemon->log().find("secret"), std::string::npos);
}

// Values the client's own checks let through but the sink's schema refuses.
TEST_F(CertificatesThroughDaemon, RefusedChangesAreFailuresAndNeverResent) {
    // Uses the same pattern for four objects: an invalid value is refused, the object shows its
    // earlier state, and a later valid change is stored without the refused value.
    CertificateCfg certificates(api);
    ASSERT_EQ(certificates.addCertificate(authority("site-ca")), CfgStatus::OK);
    const std::string bundle = readFile(CA_BUNDLE_PATH);
    EXPECT_EQ(certificates.addCertificate(authority("../escape")), CfgStatus::FAILED);
    int count = 0;
    // Only the count matters here, but the returned array still has to be released with delete[].
    delete[] certificates.getListOfCertificates(count);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(certificates.addCertificate(identity("dot1x", CERT_DOMAIN_DOT1X)), CfgStatus::OK);
    // Adding the identity sent a further change; a refused authority still held by the object
    // would have made this 2.
    EXPECT_EQ(storedData("certificate")["authorities"].size(), 1u);
    EXPECT_EQ(readFile(CA_BUNDLE_PATH), bundle);

    SecureNetworkCfg secure(api);
    clearCommands();
    // The supplicant file puts the identity in double quotes, so a quote inside it would end the
    // value early.
    EXPECT_EQ(secure.setMD5("camera\"7", "secret"), CfgStatus::FAILED);
    EXPECT_EQ(secure.getKeyManagement(), "NONE");
    // A refused change must stop before any effect: no file is written and no restart is run.
    EXPECT_FALSE(exists(WPA_SUPPLICANT_CONF_PATH));
    EXPECT_TRUE(commands().empty());

    NTPCfg ntp(api);
    ASSERT_EQ(ntp.addServer("time.example.com", "", "", NTPCfg::ENCRYPTION_NONE), CfgStatus::OK);
    // The two dots in a row leave an empty label, which a host name cannot have.
    EXPECT_EQ(ntp.addServer("time..example.com", "", "", NTPCfg::ENCRYPTION_NONE),
              CfgStatus::FAILED);
    EXPECT_EQ(ntp.getServerList(), std::vector<std::string>{"time.example.com"});
    // Enabling the server is the later change here; the file must list the valid server once,
    // followed by the bare "allow".
    ASSERT_EQ(ntp.enableServer(true), CfgStatus::OK);
    EXPECT_EQ(readFile(CHRONY_CONF_PATH),
              "server time.example.com iburst maxpoll 10 minpoll 6\nallow\n");

    VESKCfg identity(api);
    // The characters are plain letters, so it is the length of 257 that is refused.
    EXPECT_EQ(identity.setPropValue(std::string(257, 'n'), "name"), CfgStatus::FAILED);
    EXPECT_EQ(identity.getDeviceName(), "");
    // Changes another field, so that a name still waiting in the object would be sent along and be
    // seen in the stored document.
    identity.setVenueName("arena");
    EXPECT_EQ(storedData("vesk")["name"], "");
    EXPECT_EQ(storedData("vesk")["venue"], "arena");

    // Each was the sink's schema refusing the change (updateConfig status -2).
    for (const char* sink : {"certificate", "8021x", "ntp", "vesk"})
        EXPECT_TRUE(daemon->logged(std::string("Schema Validation Error has occurred for sink: ") +
                                   sink))
            << sink;
}

}  // namespace
