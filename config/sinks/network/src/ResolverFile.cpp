/*
 * Turns DNS settings into resolver file text and reads such text back, keeping no state. The two
 * directions differ in strictness: problem() refuses a whole value for one bad entry and has to
 * run before text(), which copies the strings as they are. read() takes whatever the file holds
 * and passes over the lines it cannot use.
 */
#include "ResolverFile.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sstream>

#include "GlobalUtility.h"
#include "SinkValue.h"

namespace {

const char* const kServers = "servers";
const char* const kSearch = "search";

// An IPv6 address always holds a ":", an IPv4 address never does.
bool isAddress(const std::string& text) {
    if (!SinkValue::isPlain(text)) return false;
    if (text.find(':') == std::string::npos)
        return GlobalUtility::validateIPV4(text) == GlobalUtility::IPV4_VALID;
    return GlobalUtility::validateIPV6(text) == GlobalUtility::IPV6_VALID;
}

// The address text of a "nameserver" value as the resolver takes it (an IPv6 address may
// carry a "%" zone), or the empty text when it takes none.
std::string serverAddress(std::string text) {
    // Sized for the sixteen bytes of an IPv6 address, which also holds the four of an IPv4 one.
    unsigned char address[sizeof(in6_addr)];
    char shown[INET6_ADDRSTRLEN];
    if (inet_pton(AF_INET, text.c_str(), address) == 1)
        return inet_ntop(AF_INET, address, shown, sizeof shown);
    // "fe80::1%eth0" becomes "fe80::1", and the zone is missing from the result as well. Without a
    // "%" find() gives npos and the text stays whole.
    text = text.substr(0, text.find('%'));
    if (inet_pton(AF_INET6, text.c_str(), address) == 1)
        return inet_ntop(AF_INET6, address, shown, sizeof shown);
    return "";
}

// Whether `line` starts with `keyword` followed by a blank or a tab.
bool isKeywordLine(const std::string& line, const std::string& keyword) {
    return line.compare(0, keyword.size(), keyword) == 0 && line.size() > keyword.size() &&
           (line[keyword.size()] == ' ' || line[keyword.size()] == '\t');
}

}  // namespace

std::string ResolverFile::problem(const Json::Value& systemDns) {
    const Json::Value& servers = SinkValue::member(systemDns, kServers);
    const Json::Value& search = SinkValue::member(systemDns, kSearch);
    if (!servers.isNull() && !servers.isArray()) return "the servers are not a list";
    if (!search.isNull() && !search.isArray()) return "the search domains are not a list";
    for (const Json::Value& server : servers)
        if (!server.isString() || !isAddress(server.asString()))
            return "a server is not an IPv4 or IPv6 address";
    for (const Json::Value& domain : search) {
        std::string name = domain.isString() ? domain.asString() : "";
        if (!SinkValue::isPlain(name) || !GlobalUtility::validateDomain(name))
            return "a search domain is not a domain name";
    }
    return "";
}

std::string ResolverFile::text(const Json::Value& systemDns) {
    std::string text;
    const Json::Value& search = SinkValue::member(systemDns, kSearch);
    if (search.isArray() && !search.empty()) {
        text = "search ";
        for (const Json::Value& domain : search)
            if (domain.isString()) text += domain.asString() + " ";
        text += "\n";
    }
    const Json::Value& servers = SinkValue::member(systemDns, kServers);
    if (servers.isArray())
        for (const Json::Value& server : servers)
            if (server.isString()) text += "nameserver " + server.asString() + "\n";
    return text;
}

void ResolverFile::read(const std::string& fileText, Json::Value& out) {
    Json::Value servers(Json::arrayValue);
    Json::Value search(Json::arrayValue);
    std::istringstream lines(fileText);
    std::string line;
    while (std::getline(lines, line)) {
        const bool isSearch = isKeywordLine(line, "search");
        const bool isDomain = isKeywordLine(line, "domain");
        if (isKeywordLine(line, "nameserver")) {
            // 10 is the length of "nameserver", as 6 below is that of "search" and of "domain";
            // extraction skips the blanks that follow.
            std::istringstream words(line.substr(10));
            std::string word;
            // The limit counts accepted addresses, so a malformed one takes no place.
            if (servers.size() < MAX_SERVERS && words >> word) {
                const std::string address = serverAddress(word);
                if (!address.empty()) servers.append(address);
            }
        } else if (isSearch || isDomain) {
            // Starting over lets the last line win: "search a b" followed by "domain c" leaves
            // just "c".
            search = Json::Value(Json::arrayValue);
            const size_t most = isDomain ? 1 : MAX_SEARCH;
            std::istringstream words(line.substr(6));
            std::string word;
            while (search.size() < most && words >> word) search.append(word);
        }
    }
    out["servers"] = servers;
    out["search"] = search;
}
