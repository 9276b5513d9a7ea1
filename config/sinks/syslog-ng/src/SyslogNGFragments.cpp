/*
 * Builds the fragment texts by joining strings and judges the values meant for them. The builders
 * escape nothing, so values have to be checked beforehand. The name d_remoteserver ties the parts
 * together: it must be the same in the UDP rule, the TLS rule and LOG_STATEMENT.
 */
#include "SyslogNGFragments.h"

#include <cstring>

#include "ConfigConstants.h"
#include "GlobalUtility.h"

namespace {

constexpr unsigned long kMinPort = 1;
constexpr unsigned long kMaxPort = 65535;
constexpr char kQuote = '"';

// The opening of the network() rule both TLS modes share, through the CA folder.
std::string tlsRuleStart(const std::string& ip, const std::string& port) {
    // std::string(1, kQuote) is needed: a literal plus a char would move the pointer by 34 instead
    // of adding a quote. The text stops inside tls( for the caller to go on.
    return "destination d_remoteserver { network(" + std::string(1, kQuote) + ip + kQuote +
           " port(" + port + ") transport(" + kQuote + "tls" + kQuote + ") tls(ca-dir(" + kQuote +
           CERTS_DIR + kQuote + ")";
}

}  // namespace

const std::string SyslogNGFragments::LOG_STATEMENT =
    "\nlog { source(s_src); filter(f_server); destination(d_remoteserver); };\n";

const std::string SyslogNGFragments::ROTATION_BLOCK =
    "{\n    rotate 4\n    missingok\n    notifempty\n    compress\n    delaycompress\n"
    "    sharedscripts\n    weekly\n}\n";

std::string SyslogNGFragments::forwardingRule(const std::string& ip, const std::string& port,
                                              int authmode) {
    // The first of the three brackets closes peer-verify(, the other two close tls( and network(
    // from tlsRuleStart.
    const std::string verify = " peer-verify(required-trusted))); };";
    switch (authmode) {
    case AUTH_UDP:
        return "destination d_remoteserver { udp(" + std::string(1, kQuote) + ip + kQuote +
               " port(" + port + ") log_fifo_size(1000)); };";
    case AUTH_TLS:
        return tlsRuleStart(ip, port) + verify;
    case AUTH_TLS_CLIENT:
        return tlsRuleStart(ip, port) + " key-file(" + kQuote + SYSLOG_CLIENT_KEY_PATH + kQuote +
               ") cert-file(" + kQuote + SYSLOG_CLIENT_CERT_PATH + kQuote + ")" + verify;
    default:
        return std::string();
    }
}

std::string SyslogNGFragments::logrotateText(const std::vector<std::string>& paths) {
    std::string text;
    for (const std::string& path : paths) text += path + NEWLINE;
    // Without paths the block would have no file list in front of it, so the text stays empty.
    return text.empty() ? text : text + ROTATION_BLOCK;
}

bool SyslogNGFragments::validPort(const std::string& port) {
    return GlobalUtility::isDecimalInRange(port, kMinPort, kMaxPort);
}

bool SyslogNGFragments::validLogPath(const std::string& path) {
    if (path.empty() || path[0] != '/') return false;
    // unsigned char keeps bytes such as 0xc3 above the blank; as negative values they would be
    // refused. A NUL is caught by the first test, before strchr could match its own terminator.
    for (unsigned char c : path)
        if (c <= ' ' || c == 0x7f || std::strchr("\"'{}\\", c)) return false;
    return true;
}
