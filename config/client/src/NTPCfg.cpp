/*
 * Builds time service settings as JSON entries and sends them through BaseCfgAPI. Input is checked
 * first, then sendCommand stores a one-entry list in `_properties` under the key or server
 * property and calls sendSet. Time servers, allow and deny rules, the server switch and the clock
 * setting share KEY_SERVER and are told apart by their msgid, operation and access members.
 * Lookups of stored entries read the same map, so they have to run before sendCommand replaces the
 * list. Status queries go another way, through a temporary key in `_virtualProperties` and a
 * refresh.
 */
#include "NTPCfg.h"

#include <arpa/inet.h>

#include <cstdio>
#include <ctime>

#include "CfgStatus.h"
#include "ConfigConstants.h"
#include "GlobalUtility.h"
#include "JsonText.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("NTPCfgFAPI");

const char* const kTag = NTP_FAPI_TAG.c_str();
const char* const kSink = "ntp";
const char* const kMsgId = "msgid";
const char* const kOperation = "operation";
const char* const kHost = "host";
const char* const kAccess = "access";
const char* const kSeq = "seq";
const char* const kKeySeq = "keyseq";
const char* const kEncryption = "encryption";
const char* const kPasswd = "passwd";
const char* const kDisplay = "display";
const char* const kChronycp = "chronycp";
const char* const kCid = "cid";
const char* const kCmdp = "cmdp";
const char* const kOperationChronyc = "chronyc";
const char* const kTracking = "cmd_chronyc_tracking";
const char* const kSources = "cmd_chronyc_sources";
const char* const kClients = "cmd_chronyc_clients";

// A deleted key needs no key text; the entry carries this fixed filler instead.
const char* const kDeletedKeyFiller = "deletedkeyfiller";
// A key of exactly this length is a SHA1 key in hex.
constexpr size_t kHexKeyLength = 40;
constexpr unsigned long kMaxKeyId = 65535;
constexpr int kFirstYear = 1970;
constexpr int kMaxIpv4Value = 255;
constexpr int kMaxIpv4Prefix = 32;
constexpr int kMaxIpv6Prefix = 128;
constexpr size_t kMaxIpv4Fields = 4;
constexpr size_t kMinIpv6Fields = 2;
constexpr size_t kMaxIpv6Fields = 8;
// strftime buffer of a "YYYY-MM-DD hh:mm:ss" text.
constexpr size_t kDateTimeBuffer = 30;

bool isDigit(char c, bool hex) {
    return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

// "0", or 1 to `maxDigits` decimal (or hex) digits without a leading zero.
bool isNumberField(const std::string& text, size_t maxDigits, bool hex) {
    // "0" has to pass before the next check, which refuses a leading zero: "0" is a number here,
    // "00" and "07" are not.
    if (text == "0") return true;
    if (text.empty() || text.size() > maxDigits || text[0] == '0') return false;
    for (char c : text) {
        if (!isDigit(c, hex)) return false;
    }
    return true;
}

// A prefix length or network number: 1 to 3 decimal digits, the first not zero.
bool isNonZeroNumber(const std::string& text) {
    // The three-digit limit also keeps the text within reach of std::stoi, so callers can convert
    // it afterwards without an out-of-range exception. Values up to 999 pass, and the upper bound
    // is left to the caller.
    return text != "0" && isNumberField(text, 3, false);
}

// The last field of an IPv6 destination when it carries the prefix length: "/N", "0/N" or
// a group and "/N".
bool isIpv6PrefixField(const std::string& field) {
    const size_t slash = field.find('/');
    if (slash == std::string::npos) return false;
    const std::string group = field.substr(0, slash);
    // An empty group is what remains in front of the slash when the address ends in "::", as in
    // "fe80::/64". A length of 0 fails here, which is why "::/0" is accepted earlier, in
    // isValidAllowDenyDestination.
    return (group.empty() || isNumberField(group, 4, true)) &&
           isNonZeroNumber(field.substr(slash + 1));
}

// The last field of an IPv4 destination when it carries the prefix length: a number, "/"
// and 0 to 99. A prefix length must follow the "/": "10.0.0.0/" is no network the time
// daemon reads.
bool isIpv4PrefixField(const std::string& field) {
    const size_t slash = field.find('/');
    // Each side is checked for its form alone: "0/33" passes here and is turned down by the
    // comparison with kMaxIpv4Prefix in isValidIpv4Destination.
    return slash != std::string::npos && isNumberField(field.substr(0, slash), 3, false) &&
           isNumberField(field.substr(slash + 1), 2, false);
}

// Expects a field that has passed one of the prefix checks above. std::stoi throws when no digit
// follows the slash, so the form check has to come first. "0/24" gives 24.
int numberAfterSlash(const std::string& field) {
    return std::stoi(field.substr(field.find('/') + 1));
}

// Needs digits in front of the slash, which isIpv4PrefixField guarantees. An IPv6 field such as
// "/64" would make std::stoi throw, so this helper serves the IPv4 check alone.
int numberBeforeSlash(const std::string& field) {
    return std::stoi(field.substr(0, field.find('/')));
}

// Works in two passes: the fields are checked one by one for their form and prefix length, then
// inet_pton judges the address as a whole. Both are needed, since inet_pton takes no prefix length
// and the field loop does not see how the groups fit together.
bool isValidIpv6Destination(const std::string& destination) {
    const std::vector<std::string> fields = GlobalUtility::split(destination, ':');
    if (fields.size() < kMinIpv6Fields || fields.size() > kMaxIpv6Fields) {
        logger.zqError("%s Destination format is incorrect for IPV6", kTag);
        return false;
    }
    for (size_t i = 0; i < fields.size(); ++i) {
        // Empty fields come from "::" and are let through here; whether they stand in a legal
        // place is decided by inet_pton below.
        if (fields[i].empty() || isNumberField(fields[i], 4, true)) continue;
        // A prefix length can stand in the last field only, so an irregular field before it ends
        // the check at once.
        if (i + 1 != fields.size()) {
            logger.zqError("%s Destination for IPV6 is irregular", kTag);
            return false;
        }
        if (!isIpv6PrefixField(fields[i])) {
            logger.zqError("%s Destatination for IPV6 format is incorrect", kTag);
            return false;
        }
        if (numberAfterSlash(fields[i]) > kMaxIpv6Prefix) {
            logger.zqError("%s Destination IPV6 mast should be with 128", kTag);
            return false;
        }
    }
    // The fields alone let through texts that are no address at all (":::", "1::2::3",
    // "1:2"), which the time daemon cannot read.
    const std::string address = destination.substr(0, destination.find('/'));
    in6_addr parsed;
    // The address was cut at the slash because inet_pton refuses a prefix length. Without a slash,
    // find gives npos and substr keeps the whole text.
    if (inet_pton(AF_INET6, address.c_str(), &parsed) != 1) {
        logger.zqError("%s Destination format is incorrect for IPV6", kTag);
        return false;
    }
    return true;
}

bool isValidIpv4Destination(const std::string& destination) {
    const std::vector<std::string> fields = GlobalUtility::split(destination, '.');
    // More than four fields make no address the time daemon can read.
    if (fields.size() > kMaxIpv4Fields) {
        logger.zqError("%s Irregular destination", kTag);
        return false;
    }
    for (size_t i = 0; i < fields.size(); ++i) {
        // At most three digits reach std::stoi, so it cannot overflow; "256" has the right form
        // and fails on the range in the next line.
        if (isNumberField(fields[i], 3, false)) {
            if (std::stoi(fields[i]) > kMaxIpv4Value) {
                logger.zqError("%s Destatination shoud use correct IP range", kTag);
                return false;
            }
            continue;
        }
        if (i + 1 != fields.size()) {
            logger.zqError("%s Irregular destination", kTag);
            return false;
        }
        if (!isIpv4PrefixField(fields[i])) {
            logger.zqError("%s Destatination network format is incorrect", kTag);
            return false;
        }
        // Both conversions rely on isIpv4PrefixField having found digits on either side of the
        // slash. Keep the range checks below it.
        if (numberBeforeSlash(fields[i]) > kMaxIpv4Value) {
            logger.zqError("%s Destatination shoud use correct network range", kTag);
            return false;
        }
        if (numberAfterSlash(fields[i]) > kMaxIpv4Prefix) {
            logger.zqError("%s Destatination network rangeshould be with 32", kTag);
            return false;
        }
    }
    return true;
}

// A "YYYY-MM-DD hh:mm:ss" text of a valid date and time.
bool isValidDateTimeText(const std::string& text) {
    static const std::string kShape = "dddd-dd-dd dd:dd:dd";
    if (text.size() != kShape.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // A 'd' in the shape stands for any decimal digit, and other characters must match
        // exactly. This loop must finish before the numbers are read, because it is what keeps
        // std::stoi from meeting a non-digit.
        if (kShape[i] == 'd' ? !isDigit(text[i], false) : text[i] != kShape[i]) return false;
    }
    auto number = [&text](size_t from, size_t count) { return std::stoi(text.substr(from, count)); };
    // The offsets follow the shape: year at 0, month at 5, day at 8, hour at 11, minute at 14,
    // second at 17. isValidDate takes month and day before the year, hence the changed order.
    return NTPCfg::isValidDate(number(5, 2), number(8, 2), number(0, 4), number(11, 2),
                               number(14, 2), number(17, 2));
}

// The date and time of the command text form "chronyc settime <date> <time>", with or
// without " 2>&1 > /dev/null" after it; any other text unchanged. Only the date and time
// travel: the daemon runs the command itself, never a shell.
std::string withoutCommandText(const std::string& text) {
    static const std::string kCommand = "chronyc settime ";
    static const std::string kQuiet = " 2>&1 > /dev/null";
    // A text shorter than the command simply compares unequal, so a bare date and time comes back
    // as it is.
    if (text.compare(0, kCommand.size(), kCommand) != 0) return text;
    std::string bare = text.substr(kCommand.size());
    // The size check keeps the subtraction from wrapping around. "chronyc settime 2024-02-29
    // 12:00:00 2>&1 > /dev/null" ends up as "2024-02-29 12:00:00". The caller still checks the
    // rest, so other trailing text makes the input fail.
    if (bare.size() >= kQuiet.size() &&
        bare.compare(bare.size() - kQuiet.size(), kQuiet.size(), kQuiet) == 0)
        bare.erase(bare.size() - kQuiet.size());
    return bare;
}

// Starts an entry of the KEY_SERVER list. The msgid separates time servers (client mode) from
// everything that concerns the local server (server mode); hostsOf filters on it later.
Json::Value serverEntry(const char* msgid, const char* operation) {
    Json::Value entry;
    entry[kMsgId] = msgid;
    entry[kOperation] = operation;
    return entry;
}

}  // namespace

// Creates both properties as null values before the first refresh. A failed refresh is logged and
// does not stop the construction, so callers may hold an object without any stored entries.
NTPCfg::NTPCfg(cmAPI* api) : BaseCfgAPI(api, kSink) {
    _properties[KEY_KEYS] = Json::Value();
    _properties[KEY_SERVER] = Json::Value();
    logger.zqInfo("***NTPCfg::NTPCfg***");
    if (refresh() != CfgStatus::REFRESHED) logger.zqError("%s Error during initialization", kTag);
}

// Neither creates properties nor refreshes. Until KEY_SERVER appears in the map, lookups find
// nothing and the list getters return their caches unchanged.
NTPCfg::NTPCfg() : BaseCfgAPI(kSink) {}

NTPCfg::~NTPCfg() = default;

int NTPCfg::buildCommand(std::string& out) {
    return buildSetFromProps(out);
}

// Folds whatever failure parse reports into this class's own PARSE_FAILED code.
int NTPCfg::parseCommand(std::string reply) {
    if (parse(reply) != CfgStatus::OK) {
        logger.zqError("%s parseCommand error - failed to parse.", kTag);
        return PARSE_FAILED;
    }
    return CfgStatus::OK;
}

int NTPCfg::refresh() {
    return BaseCfgAPI::refresh();
}

// Sends one key to be added. All checks, including the encryption method, come before sendCommand,
// so a refused key leaves `_properties` unchanged.
int NTPCfg::addKeys(std::string id, std::string key, encryptionMethod method) {
    if (id.empty() || key.empty()) {
        logger.zqError("%s Keys sequence number and password cannot be empty", kTag);
        return KEY_MISSING;
    }
    if (!isValidKeyId(id)) {
        logger.zqError("%s Invalid sequence number %s (1-65535 only) config ignored", kTag,
                       id.c_str());
        return BAD_KEY_ID;
    }
    Json::Value entry;
    entry[kOperation] = OP_ADD;
    entry[kSeq] = id;
    switch (method) {
    case ENCRYPTION_NONE: entry[kEncryption] = ""; break;
    case ENCRYPTION_MD5: entry[kEncryption] = NTP_HASH_MD5; break;
    case ENCRYPTION_SHA1: entry[kEncryption] = NTP_HASH_SHA1; break;
    default:
        logger.zqError("%s Encryption method is undefined", kTag);
        return BAD_ENCRYPTION;
    }
    entry[kPasswd] = key;
    // The display member is written for 40-character keys and left out for others.
    if (key.size() == kHexKeyLength) entry[kDisplay] = NTP_KEY_HEX;
    return sendCommand(KEY_KEYS, entry);
}

// The id alone selects the key. The same range check as in addKeys applies, but the failures have
// their own return codes, so callers can tell the two operations apart.
int NTPCfg::deleteKeys(std::string id) {
    if (id.empty()) {
        logger.zqError("%s Key sequence number cannot be empty", kTag);
        return DELETE_KEY_MISSING;
    }
    if (!isValidKeyId(id)) {
        logger.zqError("%s Invalid sequence number %s (1-65535 only) config ignored", kTag,
                       id.c_str());
        return DELETE_BAD_KEY_ID;
    }
    Json::Value entry;
    entry[kOperation] = OP_DELETE;
    entry[kSeq] = id;
    entry[kPasswd] = kDeletedKeyFiller;
    return sendCommand(KEY_KEYS, entry);
}

// May send two commands: with a key value given, the key goes out first and the server entry,
// which refers to it by id, follows. If the key is refused, its code is returned and no server
// entry is sent. Without a key value, a given id must belong to a key already held under KEY_KEYS.
int NTPCfg::addServer(std::string host, std::string keyId, std::string keyValue,
                      encryptionMethod method) {
    if (!GlobalUtility::validateIPServerName(host)) {
        logger.zqError("%s Incorrect hostname or IP", kTag);
        return BAD_SERVER;
    }
    if (!keyValue.empty()) {
        if (keyId.empty()) {
            logger.zqError("%s Key ID can't be empty to a given keyValue", kTag);
            return KEY_ID_MISSING;
        }
        const int added = addKeys(keyId, keyValue, method);
        if (added != CfgStatus::OK) return added;
    }
    Json::Value entry = serverEntry(NTP_MODE_CLIENT.c_str(), OP_ADD.c_str());
    entry[kHost] = host;
    if (keyId.empty()) return sendCommand(KEY_SERVER, entry);
    // Matters for calls without a key value; with one, addKeys has already checked the same id and
    // returned BAD_KEY_ID for a bad one.
    if (!isValidKeyId(keyId)) {
        logger.zqError("%s Invalid key id %s (1-65535 only) config ignored", kTag, keyId.c_str());
        return SERVER_BAD_KEY_ID;
    }
    // The id is compared as text, so "07" does not match a key held as "7", although isValidKeyId
    // accepts both.
    if (!findPropsMember(KEY_KEYS, kSeq, keyId)) {
        logger.zqError("%s Directive keyId: %s is not added", kTag, keyId.c_str());
        return KEY_NOT_ADDED;
    }
    entry[kKeySeq] = keyId;
    return sendCommand(KEY_SERVER, entry);
}

int NTPCfg::deleteServer(std::string host) {
    if (!GlobalUtility::validateIPServerName(host)) {
        logger.zqError("%s Incorrect hostname or IP (%s)", kTag, host.c_str());
        return DELETE_BAD_SERVER;
    }
    // Brings the stored list up to date before the lookup. Commands sent earlier through this
    // object have put their single entry in its place, and the host would be searched in that.
    refresh();
    if (findPropsMember(KEY_SERVER, kHost, host)) {
        Json::Value entry = serverEntry(NTP_MODE_CLIENT.c_str(), OP_DELETE.c_str());
        entry[kHost] = host;
        return sendCommand(KEY_SERVER, entry);
    }
    logger.zqError("%s Host : %s not existed", kTag, host.c_str());
    return sendSet();
}

int NTPCfg::enableServer(bool on) {
    return sendCommand(KEY_SERVER,
                       serverEntry(NTP_MODE_SERVER.c_str(), on ? OP_ENABLE.c_str()
                                                               : OP_DISABLE.c_str()));
}

// An entry with the enable operation must be present under KEY_SERVER before a rule is accepted.
// The check has to stay ahead of addRule, whose sendCommand replaces that list.
int NTPCfg::addAllowClient(std::string destination) {
    if (!findPropsMember(KEY_SERVER, kOperation, OP_ENABLE)) {
        logger.zqError("%s Server should be enabled before adding allw rule", kTag);
        return SERVER_NOT_ENABLED;
    }
    return addRule(destination, ACCESS_ALLOW.c_str());
}

int NTPCfg::addDenyClient(std::string destination) {
    if (!findPropsMember(KEY_SERVER, kOperation, OP_ENABLE)) {
        logger.zqError("%s Server should be enabled before adding deny rule", kTag);
        return SERVER_NOT_ENABLED;
    }
    return addRule(destination, ACCESS_DENY.c_str());
}

// Common part of the allow and deny calls, which check beforehand that the server is enabled. The
// code of a refused destination is handed on to the caller unchanged.
int NTPCfg::addRule(const std::string& destination, const char* access) {
    const int checked = checkAllowDenyDestination(destination);
    if (checked != CfgStatus::OK) {
        logger.zqError("%s Destination is out of rule", kTag);
        return checked;
    }
    Json::Value entry = serverEntry(NTP_MODE_SERVER.c_str(), OP_ADD.c_str());
    entry[kAccess] = access;
    entry[kHost] = destination;
    return sendCommand(KEY_SERVER, entry);
}

int NTPCfg::deleteAllowClient(std::string destination) {
    return deleteRule(destination, true);
}

int NTPCfg::deleteDenyClient(std::string destination) {
    return deleteRule(destination, false);
}

// The destination must match a stored rule as text, and that rule must be of the kind named by
// `allow`. Asking to delete an allow rule where a deny rule is stored gives RULE_IS_DENY, the
// reverse RULE_IS_ALLOW, and in both cases nothing is sent.
int NTPCfg::deleteRule(const std::string& destination, bool allow) {
    bool storedAllow = false;
    if (!isAllowDenyDestinationConfigured(destination, storedAllow)) {
        logger.zqError(allow ? "%s Allow destination(%s) is not configured"
                             : "%s Deny destination(%s) is not configured",
                       kTag, destination.c_str());
        return RULE_NOT_FOUND;
    }
    if (storedAllow != allow) {
        logger.zqError(allow ? "%s Destination(%s) is configured for deny rule"
                             : "%s Destination(%s) is configured for allow rule",
                       kTag, destination.c_str());
        return allow ? RULE_IS_DENY : RULE_IS_ALLOW;
    }
    Json::Value entry = serverEntry(NTP_MODE_SERVER.c_str(), OP_DELETE.c_str());
    entry[kAccess] = allow ? ACCESS_ALLOW : ACCESS_DENY;
    entry[kHost] = destination;
    return sendCommand(KEY_SERVER, entry);
}

// Takes either the bare date and time or the command form. The log shows the text as given, while
// the check and the command use the stripped one.
int NTPCfg::setTime(const std::string& dateTime) {
    const std::string bare = withoutCommandText(dateTime);
    if (!isValidDateTimeText(bare)) {
        logger.zqError("%s Invalid date input %s", kTag, dateTime.c_str());
        return BAD_DATE;
    }
    return sendClockSetting(bare);
}

// Formats the seconds as UTC text and passes it through the text overload, which applies the
// limits: a negative time gives a year before 1970, and a year of five digits breaks the
// 19-character shape. Both end in BAD_DATE. Microseconds are dropped.
int NTPCfg::setTime(timeval tv) {
    const time_t seconds = tv.tv_sec;
    tm broken;
    if (gmtime_r(&seconds, &broken) == nullptr) {
        logger.zqError("%s Can't convert timeval to seconds since Epoch", kTag);
        return TIME_NOT_CONVERTED;
    }
    char text[kDateTimeBuffer];
    if (strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &broken) == 0) {
        logger.zqError("%s Provided timeval can't be converted to STRING format", kTag);
        return TIME_NOT_FORMATTED;
    }
    return setTime(std::string(text));
}

int NTPCfg::setTime(int month, int day, int year, int hour, int minute, int second) {
    if (!isValidDate(month, day, year, hour, minute, second)) {
        logger.zqError("%s Invalid date input %04d-%02d-%02d %02d:%02d:%02d", kTag, year, month,
                       day, hour, minute, second);
        return BAD_DATE;
    }
    // The buffer holds any int year: ten digits plus 15 characters for the rest and the
    // terminating null make 26 of 30 bytes. The text goes straight to sendClockSetting, as the
    // numbers were checked above.
    char text[kDateTimeBuffer];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour,
                  minute, second);
    return sendClockSetting(text);
}

// Expects a checked date and time. Configured time servers cause a warning but do not prevent the
// setting. Their names are collected first, because sendCommand overwrites the list they are read
// from.
int NTPCfg::sendClockSetting(const std::string& dateTime) {
    const std::vector<std::string> servers = getServerList();
    if (!servers.empty()) {
        std::string hosts;
        for (const std::string& host : servers) hosts += " " + host;
        const bool several = servers.size() > 1;
        logger.zqWarn("%s Set time while NTP server%s(%s ) %s configured", kTag,
                      several ? "s" : "", hosts.c_str(), several ? "are" : "is");
    }
    Json::Value entry = serverEntry(NTP_MODE_SERVER.c_str(), kOperationChronyc);
    // Indexing the absent chronycp member creates it as a nested object, so the command id and its
    // parameter end up side by side inside it.
    entry[kChronycp][kCid] = CHRONYC_SETTIME;
    entry[kChronycp][kCmdp] = dateTime;
    return sendCommand(KEY_SERVER, entry);
}

std::vector<std::string> NTPCfg::getServerList() {
    return hostsOf(_servers, NTP_MODE_CLIENT.c_str(), nullptr, "No servers installed");
}

std::vector<std::string> NTPCfg::getAllowServerList() {
    return hostsOf(_allowed, NTP_MODE_SERVER.c_str(), ACCESS_ALLOW.c_str(),
                   "No allow servers configured");
}

std::vector<std::string> NTPCfg::getDenyServerList() {
    return hostsOf(_denied, NTP_MODE_SERVER.c_str(), ACCESS_DENY.c_str(),
                   "No deny servers configured");
}

// Rebuilds `cache` from the KEY_SERVER entries and returns a copy. An entry counts when it has a
// host, the given msgid and the add operation; a non-null `access` narrows the result to one kind
// of rule. Enable, disable and clock entries drop out this way.
std::vector<std::string> NTPCfg::hostsOf(std::vector<std::string>& cache, const char* msgid,
                                         const char* access, const char* noneWarning) {
    const auto server = _properties.find(KEY_SERVER);
    // Without the property there is nothing to rebuild from, so the earlier result stays in the
    // cache and is returned.
    if (server == _properties.end()) return cache;
    cache.clear();
    const Json::Value& entries = server->second;
    // The warning is about an empty or missing list. A list with entries of other kinds gives an
    // empty result without it.
    if (!entries.isArray() || entries.empty()) logger.zqWarn("%s %s", kTag, noneWarning);
    for (const Json::Value& entry : entries) {
        const Json::Value& host = jsonMember(entry, kHost);
        if (host.isNull() || jsonText(jsonMember(entry, kMsgId)) != msgid ||
            jsonText(jsonMember(entry, kOperation)) != OP_ADD) {
            continue;
        }
        if (access != nullptr && jsonText(jsonMember(entry, kAccess)) != access) continue;
        cache.push_back(jsonText(host));
    }
    return cache;
}

std::string NTPCfg::getStatusTracking() {
    return statusOf(kTracking);
}

std::string NTPCfg::getStatusSources() {
    return statusOf(kSources);
}

std::string NTPCfg::getStatusClients() {
    return statusOf(kClients);
}

// Puts an empty value under `key`, refreshes, and reads the value back. The result of refresh is
// not looked at, so an empty text is returned if the value was not filled.
std::string NTPCfg::statusOf(const char* key) {
    // The key is asked for by this one query only; it leaves the map also when the bus
    // call throws.
    struct Asked {
        std::map<std::string, Json::Value>& map;
        const char* key;
        ~Asked() { map.erase(key); }
    } asked{_virtualProperties, key};
    // The guard above is set up before the key is inserted, and its destructor runs after the
    // return text has been built, so erasing the key does not affect the result.
    _virtualProperties[key] = "";
    refresh();
    return jsonText(_virtualProperties[key]);
}

// Leading zeros are accepted, and signs and blanks are not. The range is 1 to 65535.
bool NTPCfg::isValidKeyId(std::string id) {
    if (id.empty()) return false;
    unsigned long value = 0;
    for (char c : id) {
        if (c < '0' || c > '9') return false;
        // Adding stops once the value is over the limit, so it stays at or below 655359 however
        // long the text is. The loop itself goes on, in order to refuse a later character that is
        // no digit.
        if (value <= kMaxKeyId) value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    return value >= 1 && value <= kMaxKeyId;
}

// February follows the Gregorian rule: 2024 and 2000 have 29 days, 2100 has 28. A month outside 1
// to 12 gives false.
bool NTPCfg::isValidDay(int day, int month, int year) {
    if (day < 1 || day > 31) return false;
    switch (month) {
    case 2: {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return day <= (leap ? 29 : 28);
    }
    case 4: case 6: case 9: case 11:
        return day <= 30;
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
        return true;
    default:
        return false;
    }
}

// There is no upper limit for the year, and a leap second (60) is refused.
bool NTPCfg::isValidDate(int month, int day, int year, int hour, int minute, int second) {
    return year >= kFirstYear && month >= 1 && month <= 12 && isValidDay(day, month, year) &&
           hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// Sorts the text into a whole-range form, an IPv6 address, a single network number or a dotted
// IPv4 form, and leaves the details to the matching check. Nothing is looked up in the stored
// rules here.
bool NTPCfg::isValidAllowDenyDestination(std::string destination) {
    if (destination.empty()) {
        logger.zqError("%s Empty destination for allow/deny command", kTag);
        return false;
    }
    if (destination.front() == '.' || destination.back() == '.') {
        logger.zqError("%s Destatination should not start/end with \".\" for allow/deny command",
                       kTag);
        return false;
    }
    // These two need their own line because the checks below would turn them down: isNonZeroNumber
    // refuses both "0/0" and a prefix length of 0.
    if (destination == "0/0" || destination == "::/0") return true;
    const bool dotted = destination.find('.') != std::string::npos;
    if (!dotted && destination.find(':') != std::string::npos) {
        return isValidIpv6Destination(destination);
    }
    if (!dotted) {
        // A lone number from 1 to 255 names a network by its first field, so "10" passes. "10/8"
        // has no dot and is refused.
        if (!isNonZeroNumber(destination)) {
            logger.zqError("%s Destination is unmatched the rule", kTag);
            return false;
        }
        if (std::stoi(destination) > kMaxIpv4Value) {
            logger.zqError("%s Destination network should be with 255", kTag);
            return false;
        }
        return true;
    }
    return isValidIpv4Destination(destination);
}

// Gives addRule its return code: form first, then duplicates. Only a stored allow rule blocks the
// destination; a stored deny rule lets both an allow and a deny request through.
int NTPCfg::checkAllowDenyDestination(std::string destination) {
    if (destination.empty()) {
        logger.zqError("%s Empty destination", kTag);
        return EMPTY_DESTINATION;
    }
    if (!isValidAllowDenyDestination(destination)) {
        logger.zqError("%s Destination verification failed", kTag);
        return BAD_DESTINATION;
    }
    bool allow = false;
    if (isAllowDenyDestinationConfigured(destination, allow) && allow) {
        logger.zqError("%s Allow destination(%s) is already configured", kTag,
                       destination.c_str());
        return ALLOW_EXISTS;
    }
    return CfgStatus::OK;
}

// The first rule with this destination decides, and `isAllow` is left alone when none is found.
// Destinations are compared as text, so "::1" and "0::1" count as different.
bool NTPCfg::isAllowDenyDestinationConfigured(std::string destination, bool& isAllow) {
    const auto server = _properties.find(KEY_SERVER);
    if (server == _properties.end()) return false;
    for (const Json::Value& entry : server->second) {
        // Time server entries also have a host, but no access member; skipping them keeps a
        // server's address from being taken for a rule.
        if (jsonMember(entry, kAccess).isNull()) continue;
        if (jsonText(jsonMember(entry, kHost)) == destination) {
            isAllow = jsonText(jsonMember(entry, kAccess)) == ACCESS_ALLOW;
            return true;
        }
    }
    return false;
}

// Tells whether some entry of the property has `member` with this text. Numbers match too, since
// jsonText writes 5 as "5". A missing or null member is skipped and so never equals an empty
// `value`.
bool NTPCfg::findPropsMember(std::string property, std::string member, std::string value) {
    const auto found = _properties.find(property);
    if (found == _properties.end()) return false;
    for (const Json::Value& entry : found->second) {
        const Json::Value& held = jsonMember(entry, member);
        if (!held.isNull() && jsonText(held) == value) return true;
    }
    return false;
}

int NTPCfg::sendCommand(const std::string& property, const Json::Value& entry) {
    Json::Value list(Json::arrayValue);
    list.append(entry);
    // The new list takes the place of the old one instead of growing it, so the set carries this
    // one operation. Entries stored before are gone from the map at this point.
    _properties[property] = list;
    return sendSet();
}
