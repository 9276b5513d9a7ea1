/*
 * Merges JSON change entries into a stored array and turns the stored elements into lines of text,
 * taking a separate path for each kind of entry. A caller first merges each change with syncServer
 * or syncKey, then asks serverLine or keyLine for the text of each element in the array. Both
 * steps run the same value checks, because elements stored earlier can reach the second step
 * without passing the first. Nothing is kept between calls: results go into the array or string
 * the caller hands in.
 */
#include "ChronyEntries.h"

#include <json/writer.h>

#include "ConfigConstants.h"
#include "GlobalUtility.h"
#include "NTPSinkLog.h"
#include "SinkValue.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger(NTP_SINK_LOGGER);

const char* const kMsgId = "msgid";
const char* const kOperation = "operation";
const char* const kHost = "host";
const char* const kKeySeq = "keyseq";
const char* const kKeyFile = "keyfile";
const char* const kAccess = "access";
const char* const kSeq = "seq";
const char* const kEncryption = "encryption";
const char* const kDisplay = "display";
const char* const kPasswd = "passwd";
// The mask has a fixed length, so a log line does not show how long the secret is.
const char* const kMask = "********";

constexpr size_t kMaxKeyFilePath = 255;
constexpr size_t kMaxHashName = 16;
constexpr size_t kMaxKeyText = 256;
constexpr unsigned long kMaxKeyId = 65535;
constexpr unsigned kMaxPrefix4 = 32;
constexpr unsigned kMaxPrefix6 = 128;
constexpr size_t kMaxIpv4Fields = 4;
constexpr unsigned long kMaxIpv4Field = 255;

bool isAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Cuts the text at each dot and checks the fields one by one, so short forms pass: "10.1" gives
// the fields 10 and 1 and is accepted, "10.256" fails on its second field and "1.2.3.4.5" on its
// count.
bool isIpv4Fields(const std::string& text) {
    size_t fields = 0;
    size_t start = 0;
    for (;;) {
        const size_t dot = text.find('.', start);
        const std::string field = text.substr(start, dot == std::string::npos ? dot : dot - start);
        if (!GlobalUtility::isDecimalInRange(field, 0, kMaxIpv4Field) || ++fields > kMaxIpv4Fields)
            return false;
        if (dot == std::string::npos) return true;
        start = dot + 1;
    }
}

bool isIpv6(const std::string& text) {
    return GlobalUtility::validateIPV6(text) == GlobalUtility::IPV6_VALID;
}

bool isHashName(const std::string& text) {
    if (text.size() > kMaxHashName) return false;
    for (const char c : text)
        if (!isAlnum(c) && c != '-') return false;
    return true;
}

// Printable ASCII without blanks: one word of the key file.
bool isKeyText(const std::string& text) {
    if (text.empty() || text.size() > kMaxKeyText) return false;
    for (const char c : text)
        if (c <= ' ' || c > '~') return false;
    return true;
}

bool isSafeTimeServer(const Json::Value& entry) {
    if (!ChronyEntries::isServerHost(SinkValue::text(entry, kHost))) return false;
    return !SinkValue::has(entry, kKeySeq) ||
           ChronyEntries::isKeyId(SinkValue::text(entry, kKeySeq));
}

bool isSafeRule(const Json::Value& entry) {
    const std::string access = SinkValue::text(entry, kAccess);
    return (access == ACCESS_ALLOW || access == ACCESS_DENY) &&
           ChronyEntries::isDestination(SinkValue::text(entry, kHost));
}

bool isSafeKey(const Json::Value& entry) {
    if (!ChronyEntries::isKeyId(SinkValue::text(entry, kSeq))) return false;
    if (!isKeyText(SinkValue::text(entry, kPasswd))) return false;
    // The name is optional, but a present one must be a JSON string before asString reads it,
    // since a number would otherwise be converted without complaint.
    if (SinkValue::has(entry, kEncryption) &&
        (!entry[kEncryption].isString() || !isHashName(entry[kEncryption].asString())))
        return false;
    const std::string display = SinkValue::text(entry, kDisplay);
    return !SinkValue::has(entry, kDisplay) || display == NTP_KEY_HEX || display == NTP_KEY_ASCII;
}

// Every "passwd" member, at any depth, shows as a mask.
void maskSecrets(Json::Value& value) {
    if (value.isObject()) {
        // getMemberNames returns a copy of the names, so members can be assigned during the loop.
        // A masked member is not searched further: its whole value is replaced, whatever its type.
        for (const std::string& name : value.getMemberNames()) {
            if (name == kPasswd)
                value[name] = kMask;
            else
                maskSecrets(value[name]);
        }
    } else if (value.isArray()) {
        for (Json::Value& element : value) maskSecrets(element);
    }
}

void logRefused(const Json::Value& entry) {
    logger.zqError("%s Refused unsafe value in %s", NTP_SINK_TAG,
                   ChronyEntries::describe(entry).c_str());
}

bool isKind(const Json::Value& element, const std::string& msgid) {
    return SinkValue::text(element, kMsgId) == msgid;
}

// Compares the JSON values themselves, not their text: the number 5 and the string "5" differ, and
// a member missing on both sides counts as equal. The object tests come first because get must not
// be called on other types such as strings.
bool sameMember(const Json::Value& a, const Json::Value& b, const char* key) {
    return a.isObject() && b.isObject() && a.get(key, Json::Value()) == b.get(key, Json::Value());
}

// The operation test keeps the on/off switch element out: it is an "ntpserver" element too, but
// not a rule. Access and host must both match, so an allow and a deny for the same host are two
// separate rules.
bool isRuleOf(const Json::Value& element, const Json::Value& entry) {
    return isKind(element, NTP_MODE_SERVER) && SinkValue::text(element, kOperation) == OP_ADD &&
           sameMember(element, entry, kAccess) && sameMember(element, entry, kHost);
}

// Replaces every element that `matches` by the entry, or appends it when none does; with
// `firstOnly` only the first match is replaced.
template <typename Match>
void replaceOrAppend(Json::Value& array, const Json::Value& entry, bool firstOnly, Match matches) {
    bool found = false;
    for (Json::ArrayIndex i = 0; i < array.size(); ++i) {
        if (!matches(array[i])) continue;
        array[i] = entry;
        found = true;
        if (firstOnly) return;
    }
    if (!found) array.append(entry);
}

// Removes every element that `matches` (only the first with `firstOnly`).
template <typename Match>
void removeMatching(Json::Value& array, bool firstOnly, Match matches) {
    for (Json::ArrayIndex i = 0; i < array.size();) {
        if (!matches(array[i])) {
            ++i;
            continue;
        }
        // The elements behind move down by one, so the index stays: in [A, B, B], removing the B
        // at 1 puts the second B at 1, and stepping on would miss it.
        array.removeIndex(i, nullptr);
        if (firstOnly) return;
    }
}

// Returns false only for a refused value; an operation that does not apply is logged or ignored
// and gives true, so the caller does not count it as refused.
bool syncTimeServer(Json::Value& servers, const Json::Value& entry) {
    const std::string operation = SinkValue::text(entry, kOperation);
    const auto isTimeServer = [](const Json::Value& element) {
        return isKind(element, NTP_MODE_CLIENT);
    };
    if (operation == OP_ADD && SinkValue::has(entry, kKeyFile)) {
        if (!ChronyEntries::isKeyFilePath(SinkValue::text(entry, kKeyFile))) {
            logRefused(entry);
            return false;
        }
        // Matches a key-file element whatever its path, so a new path takes the place of the old
        // one instead of adding a second key-file line.
        replaceOrAppend(servers, entry, true, [&](const Json::Value& element) {
            return isTimeServer(element) && SinkValue::has(element, kKeyFile);
        });
    } else if (operation == OP_ADD && SinkValue::has(entry, kHost)) {
        if (!isSafeTimeServer(entry)) {
            logRefused(entry);
            return false;
        }
        // The whole element is replaced, so adding a known host again without a "keyseq" drops the
        // key it had.
        replaceOrAppend(servers, entry, false, [&](const Json::Value& element) {
            return isTimeServer(element) && sameMember(element, entry, kHost);
        });
    } else if (operation == OP_ADD) {
        return true;
    } else if (operation == OP_DELETE && SinkValue::has(entry, kHost)) {
        removeMatching(servers, false, [&](const Json::Value& element) {
            return isTimeServer(element) && sameMember(element, entry, kHost);
        });
    } else {
        logger.zqError("%s Invalid config for server %s", NTP_SINK_TAG,
                       ChronyEntries::describe(entry).c_str());
    }
    return true;
}

bool syncOwnServer(Json::Value& servers, const Json::Value& entry) {
    const std::string operation = SinkValue::text(entry, kOperation);
    if (operation == OP_ENABLE || operation == OP_DISABLE) {
        // Enable and disable share one element: enabling and then disabling leaves a single
        // disable, not two contradicting lines.
        replaceOrAppend(servers, entry, true, [](const Json::Value& element) {
            const std::string op = SinkValue::text(element, kOperation);
            return isKind(element, NTP_MODE_SERVER) && (op == OP_ENABLE || op == OP_DISABLE);
        });
    } else if (operation == OP_ADD || operation == OP_DELETE) {
        if (!SinkValue::has(entry, kAccess) || !SinkValue::has(entry, kHost)) {
            logger.zqError("%s Invalid add config for ntpserver", NTP_SINK_TAG);
            return true;
        }
        if (operation == OP_DELETE) {
            // Stopping at the first match is enough, because the add below does not append a rule
            // that is already there.
            removeMatching(servers, true,
                           [&](const Json::Value& element) { return isRuleOf(element, entry); });
            return true;
        }
        if (!isSafeRule(entry)) {
            logRefused(entry);
            return false;
        }
        // Makes adding a rule repeatable: when the stored array is merged into itself, each rule
        // finds itself and the array does not grow.
        for (const Json::Value& element : servers)
            if (isRuleOf(element, entry)) return true;
        servers.append(entry);
    } else {
        logger.zqError("%s Invalid config for ntpserver", NTP_SINK_TAG);
    }
    return true;
}

bool timeServerLine(const Json::Value& entry, std::string& line) {
    const std::string operation = SinkValue::text(entry, kOperation);
    if (operation == OP_ADD && SinkValue::has(entry, kHost)) {
        // Checked again because a stored element may not have gone through syncTimeServer in this
        // run. The values are joined into the line as they stand, and a line feed in one would
        // begin another directive.
        if (!isSafeTimeServer(entry)) {
            logRefused(entry);
            return false;
        }
        // Host "ntp-a" with "keyseq" 5 gives "server ntp-a iburst key 5" and then the poll limits;
        // the 5 refers to the key-file line that starts with that number.
        line = "server " + SinkValue::text(entry, kHost) + " iburst";
        if (SinkValue::has(entry, kKeySeq)) line += " key " + SinkValue::text(entry, kKeySeq);
        line += " maxpoll " + NTP_NUM_10 + " minpoll " + NTP_NUM_6 + "\n";
        return true;
    }
    if (operation == OP_ADD && SinkValue::has(entry, kKeyFile)) {
        const std::string path = SinkValue::text(entry, kKeyFile);
        if (!ChronyEntries::isKeyFilePath(path)) {
            logRefused(entry);
            return false;
        }
        line = "keyfile " + path + "\n";
        return true;
    }
    if (operation == OP_ADD) {
        logger.zqError("%s Add server but host name missign %s", NTP_SINK_TAG,
                       ChronyEntries::describe(entry).c_str());
    } else if (operation == OP_DELETE) {
        logger.zqWarn("%s Delete config in ntpclient is not expected", NTP_SINK_TAG);
    } else {
        logger.zqError("%s Invalid config for server %s", NTP_SINK_TAG,
                       ChronyEntries::describe(entry).c_str());
    }
    return false;
}

bool ownServerLine(const Json::Value& entry, std::string& line) {
    const std::string operation = SinkValue::text(entry, kOperation);
    if (operation == OP_DISABLE) {
        // Port 0 makes chronyd stop listening for client requests.
        line = "port 0\n";
        return true;
    }
    if (operation == OP_ENABLE) {
        // Without an address, allow admits clients from everywhere, over IPv4 and IPv6.
        line = "allow\n";
        return true;
    }
    if (operation == OP_ADD) {
        if (!SinkValue::has(entry, kAccess) || !SinkValue::has(entry, kHost)) {
            logger.zqError("%s Invalid add config for ntpserver", NTP_SINK_TAG);
            return false;
        }
        if (!isSafeRule(entry)) {
            logRefused(entry);
            return false;
        }
        line = SinkValue::text(entry, kAccess) + " " + SinkValue::text(entry, kHost) + "\n";
        return true;
    }
    if (operation == OP_DELETE)
        logger.zqWarn("%s Delete config should be cleaned up in syncJson", NTP_SINK_TAG);
    else
        logger.zqError("%s Invalid config for ntpserver", NTP_SINK_TAG);
    return false;
}

}  // namespace

bool ChronyEntries::syncServer(Json::Value& servers, const Json::Value& entry) {
    if (isKind(entry, NTP_MODE_CLIENT)) return syncTimeServer(servers, entry);
    if (isKind(entry, NTP_MODE_SERVER)) return syncOwnServer(servers, entry);
    return true;
}

bool ChronyEntries::syncKey(Json::Value& keys, const Json::Value& entry) {
    const std::string operation = SinkValue::text(entry, kOperation);
    const auto sameKey = [&](const Json::Value& element) {
        return sameMember(element, entry, kSeq);
    };
    if (operation == OP_ADD) {
        if (!isSafeKey(entry)) {
            logRefused(entry);
            return false;
        }
        // The key number is the identity: a second add for 7 replaces the algorithm, display and
        // secret of the first as one unit.
        replaceOrAppend(keys, entry, true, sameKey);
    } else if (operation == OP_DELETE) {
        removeMatching(keys, true, sameKey);
    } else {
        logger.zqError("%s Invalid config for keys %s", NTP_SINK_TAG, describe(entry).c_str());
    }
    return true;
}

bool ChronyEntries::serverLine(const Json::Value& entry, std::string& line) {
    if (isKind(entry, NTP_MODE_CLIENT)) return timeServerLine(entry, line);
    if (isKind(entry, NTP_MODE_SERVER)) return ownServerLine(entry, line);
    return false;
}

bool ChronyEntries::keyLine(const Json::Value& entry, std::string& line) {
    const std::string operation = SinkValue::text(entry, kOperation);
    if (operation == OP_DELETE) {
        logger.zqWarn("%s Delete operation config for key is not expected", NTP_SINK_TAG);
        return false;
    }
    if (operation != OP_ADD) return false;
    if (!isSafeKey(entry)) {
        logRefused(entry);
        return false;
    }
    // Seq 7 with encryption "SHA1", no display and secret "abc" gives "7 SHA1 abc"; a display
    // value goes directly before the secret, with a colon and no blank. The line holds the secret
    // in the clear, so it must not be logged.
    line = SinkValue::text(entry, kSeq) + " ";
    if (SinkValue::has(entry, kEncryption)) line += SinkValue::text(entry, kEncryption) + " ";
    if (SinkValue::has(entry, kDisplay)) line += SinkValue::text(entry, kDisplay) + ":";
    line += SinkValue::text(entry, kPasswd) + "\n";
    return true;
}

std::string ChronyEntries::describe(const Json::Value& entry) {
    // Works on a copy, since masking overwrites members and the caller's entry must keep its
    // secret for the key file.
    Json::Value shown = entry;
    maskSecrets(shown);
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, shown);
}

bool ChronyEntries::isKeyId(const std::string& text) {
    return GlobalUtility::isDecimalInRange(text, 1, kMaxKeyId);
}

bool ChronyEntries::isServerHost(const std::string& text) {
    return SinkValue::isPlain(text) && GlobalUtility::validateIPServerName(text);
}

bool ChronyEntries::isDestination(const std::string& text) {
    if (text == "0/0" || text == "::/0") return true;
    if (!SinkValue::isPlain(text)) return false;
    const size_t slash = text.find('/');
    const std::string address = text.substr(0, slash);
    // The family is settled before the prefix because it sets the limit: "10.1/16" has no colon,
    // so 16 is checked against 32 and "10.1" as two IPv4 fields, while "10.1/33" fails. With no
    // slash the address is the whole text.
    const bool v6 = address.find(':') != std::string::npos;
    if (slash != std::string::npos &&
        !GlobalUtility::isDecimalInRange(text.substr(slash + 1), 0, v6 ? kMaxPrefix6 : kMaxPrefix4))
        return false;
    return v6 ? isIpv6(address) : isIpv4Fields(address);
}

bool ChronyEntries::isKeyFilePath(const std::string& text) {
    // The length test comes first, so text[0] exists; it also refuses "/" alone.
    if (text.size() < 2 || text.size() > kMaxKeyFilePath || text[0] != '/') return false;
    if (text.find("..") != std::string::npos) return false;
    for (const char c : text)
        if (!isAlnum(c) && c != '.' && c != '_' && c != '-' && c != '/') return false;
    return true;
}
