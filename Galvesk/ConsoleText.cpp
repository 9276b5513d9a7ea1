// The console's text rules and fixed texts.
#include "ConsoleText.h"

#include <iomanip>
#include <sstream>

#include "TarvinoxVersion.h"

#ifndef GALVESK_BUILD_HOST
// The build may define this macro itself as something that can be streamed; the fallback only
// keeps VersionBlock compiling when it does not.
#define GALVESK_BUILD_HOST ""
#endif

namespace ConsoleText {

namespace {

// CR and LF belong to the set, so Trim also drops the line ending of a line read with it.
const char* const kSpace = " \t\r\n";

/// Syntax and description of each help line, in the order the help shows them.
struct HelpEntry {
    const char* syntax;
    const char* description;
};

// HelpText and HelpEntryCount both work from this array, so a new row shows up in the text and in
// the count without further changes.
const HelpEntry kHelpEntries[] = {
    {"add service <name> <url>", "define a local service to advertise (tqln/http/https/ntp/ssh)"},
    {"broadcast [yes|no|true|false|on|off]", "view or enable/disable UDP discovery broadcast"},
    {"common-config-path [<path>]", "view or set the common config file location"},
    {"config-file [<path>]", "view or set the configuration file name"},
    {"controller-root [<path>]", "view or set the controller mode root path"},
    {"cancelputfile [<ip-address>]", "cancel the file transfer to self/other device"},
    {"descriptor-file [<spec>]", "view or set the device mode descriptor file name"},
    {"device-class [<name>]", "view or set the common config device class"},
    {"device-descriptorlocation [<path>]", "view or set the common config descriptor location"},
    {"device-guid [<guid>]", "view or set the common config device GUID"},
    {"device-name [<name>]", "view or set the common config device name"},
    {"device-root [<path>]", "view or set the device mode root path"},
    {"device-state [<name>]", "view or set the common config device state"},
    {"device-version [<string>]", "view or set the common config device firmware version"},
    {"devices-path [<path>]", "view or set the controller mode devices path"},
    {"disco-interval [<seconds>]", "view or set the discovery message interval"},
    {"disco-reply-port <port>", "view or set the discovery reply port"},
    {"event-category-file [<spec>]", "view or set the event category file name"},
    {"event-definition-file [<spec>]", "view or set the event definition file name"},
    {"event-log-file [<spec>]", "view or set the even tlog file name"},
    {"event-path [<path>]", "view or set the device mode event path"},
    {"event-simulation-file [<spec>]", "view or set the event simulation file name"},
    {"folder-path [<url>]", "view or set the base folder path"},
    {"get <path>", "view the parameter value"},
    {"getdevicestate deviceIP/ALL", "comma separated value of devicestate,firmwareversion,lastrecalled preset"},
    {"getconfig <device>", "retrieve the common-configuration of the named device"},
    {"identify <device>", "send identify message to a device"},
    {"list devices", "view known Tarvinox devices"},
    {"list interfaces", "view available network interfaces"},
    {"list services", "view known network services"},
    {"listener [<url>]", "view or set the TCP listener address and port"},
    {"locate <device>", "send locate message to a device"},
    {"log-level [<name>]",
     "display or set the logging level(name:error warning info summary detail trace debug silent)"},
    {"log-path [<spec>]", "display or set the log path"},
    {"log-prefix [<name>]", "display or set the log-file prefix"},
    {"log-suffix [<name>]", "display or set the log-file suffix"},
    {"manifest-file [<spec>]", "display or set the manifest file name"},
    {"mode [{device|controller}]", "view or set device or controller mode"},
    {"proxy [yes|no]", "view or enable/disable proxy services"},
    {"proxy-interface [<url>]", "view or set the proxy interface"},
    {"putfile path <deviceIP>", "send file found in path to device "},
    {"quit|exit", "exit this program"},
    {"recall presets deviceIP|ALL [path]",
     "recall presets to 'all' devices/to particular device & location is pathname"},
    {"remove service <name>", "undefine a local advertised service"},
    {"script-path [<path>]", "view or set the script path"},
    {"set <path> <value>", "update a parameter value"},
    {"setconfig <device>", "update the common-configuration of the named device"},
    {"store presets deviceIP|ALL [path]", "store presets to 'all' devices/to particular device & location is pathname"},
    {"subnet [<netmask>]", "view or set the subnet mask"},
    {"syslogsupport [true|false]", "message logging in syslog server"},
    {"tls-dh-file [<spec>]", "view or set the TLS Diffie Helman parameters file name"},
    {"tls-key-file [<spec>]", "view or set the TLS private key file name"},
    {"tls-cert-file [<spec>]", "view or set the TLS certificate file name"},
    {"tls-level [<level>]", "view or set the TLS level (0,1,2,3)"},
    {"update firmware", "update firmware"},
    {"version", "view the program version"},
};

// This is a minimum width: setw pads but never cuts. The longest syntax above, that of broadcast,
// has 36 characters and leaves three blanks; one of 39 or more would run straight into its
// description.
constexpr int kHelpSyntaxWidth = 39;

bool IsQuoted(const std::string& text) {
    // The size test matters for a lone quote, which is both the first and the last character and
    // would otherwise pass as a pair.
    return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}

std::string Unquote(const std::string& text) {
    return IsQuoted(text) ? text.substr(1, text.size() - 2) : text;
}

/// The token that starts at `position` after any of `skip`, up to a character of `stop`
/// outside double quotes; `position` moves past that stop character.
std::string NextToken(const std::string& text, std::size_t& position, const char* skip, const char* stop) {
    position = text.find_first_not_of(skip, position);
    if (position == std::string::npos) {
        // Leaves `position` valid, so another call at the end simply returns an empty token again.
        position = text.size();
        return std::string();
    }
    bool quoted = false;
    const std::size_t start = position;
    for (; position < text.size(); ++position) {
        const char c = text[position];
        if (c == '"') {
            // Quotes toggle anywhere in the token, not only at its start: a"b c"d stays one token,
            // and Unquote leaves its inner quotes alone.
            quoted = !quoted;
        } else if (!quoted && std::string(stop).find(c) != std::string::npos) {
            break;
        }
    }
    std::string token = text.substr(start, position - start);
    // Just one stop character is passed over; a run of them is left to the `skip` set of the next
    // call.
    if (position < text.size()) ++position;
    return token;
}

}  // namespace

std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(kSpace);
    // Without this return, substr would get npos as its start and throw for a text of nothing but
    // blanks. Past it, `last` is sure to be found.
    if (first == std::string::npos) return std::string();
    const std::size_t last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

void SplitCommandLine(const std::string& line, std::string& word, std::string& rest) {
    const std::string trimmed = Trim(line);
    // The line is trimmed first, so a leading blank cannot produce an empty word. For "list
    // devices" the blank is at 4, and the second Trim removes the extra one before "devices".
    const std::size_t blank = trimmed.find(' ');
    word = Trim(trimmed.substr(0, blank));
    // npos + 1 wraps to 0, so without this test a one-word line would come back as its own rest.
    rest = blank == std::string::npos ? std::string() : Trim(trimmed.substr(blank + 1));
}

std::string FirstWord(const std::string& rest) {
    // The cut comes before the trim, so a `rest` that starts with a blank gives an empty word.
    return Trim(rest.substr(0, rest.find(' ')));
}

std::vector<std::string> SplitWords(const std::string& rest, std::size_t count) {
    std::vector<std::string> words;
    std::size_t position = 0;
    while (words.size() < count) {
        std::string word = NextToken(rest, position, " \t", " \t");
        // Skip and stop sets are equal here, so an empty token means the end of the text. The test
        // comes before Unquote: a quoted empty word is still two characters long and is kept as an
        // empty word.
        if (word.empty()) break;
        words.push_back(Unquote(word));
    }
    return words;
}

std::string GetPath(const std::string& rest) {
    // Quotes count only when they enclose the whole rest; otherwise it is returned unchanged,
    // inner blanks included.
    return IsQuoted(rest) ? Trim(Unquote(rest)) : rest;
}

bool SetArguments(const std::string& rest, std::string& path, std::string& value) {
    std::size_t position = 0;
    path = NextToken(rest, position, " \t", "= \t");
    // Skipping "=" as well as blanks lets "a=5", "a = 5" and "a 5" all give the value 5. A value
    // that itself begins with "=" must therefore be quoted. Text after the value is ignored.
    value = NextToken(rest, position, "= \t", " \t\r\n");
    if (IsQuoted(path)) {
        path = Unquote(path);
        // For a path of blanks only, find_last_not_of gives npos, npos + 1 is 0, and the whole
        // text is erased, so the call returns false.
        path.erase(path.find_last_not_of(" \t") + 1);
    }
    value = Unquote(value);
    // A missing value does not count as a failure: `value` is then empty and the result still
    // true.
    return !path.empty();
}

PresetArguments SplitPresetArguments(const std::string& rest) {
    PresetArguments words;
    const std::size_t first = rest.find(' ');
    words.kind = rest.substr(0, first);
    // As in SplitCommandLine, npos + 1 would wrap to 0 and the target would be read from the start
    // of the text.
    if (first == std::string::npos) return words;
    const std::size_t second = rest.find(' ', first + 1);
    // In "presets ALL a b" the blanks at 7 and 11 give the length 11 - 7 - 1 = 3, so the target is
    // "ALL", and the path keeps its inner blank as "a b". With "presets  ALL" the length is 0 and
    // "ALL" becomes the path.
    words.target = rest.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (second != std::string::npos) words.path = Trim(rest.substr(second + 1));
    return words;
}

QuotedPair PutFileArguments(const std::string& rest, std::string& path, std::string& address) {
    std::vector<std::size_t> quotes;
    // The search stops at the fourth quote, so later ones have no effect.
    for (std::size_t i = 0; i < rest.size() && quotes.size() < 4; ++i) {
        if (rest[i] == '"') quotes.push_back(i);
    }
    // Outputs are written only as far as the result says: here both keep their former contents,
    // and with kPathOnly `address` does.
    if (quotes.size() < 2) return QuotedPair::kTooFew;
    path = rest.substr(quotes[0] + 1, quotes[1] - quotes[0] - 1);
    if (quotes.size() < 4) return QuotedPair::kPathOnly;
    // For "a" "b" the quotes are at 0, 2, 4 and 6, so the address starts at 5 and has 6 - 4 - 1 =
    // 1 character.
    address = rest.substr(quotes[2] + 1, quotes[3] - quotes[2] - 1);
    return QuotedPair::kBoth;
}

bool IsValidPresetName(const std::string& name) {
    if (name.empty() || name.front() == '/') return false;
    for (const char c : name) {
        // Explicit ranges keep the answer independent of the locale; blanks, backslashes, colons
        // and bytes outside ASCII are refused.
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                             c == '_' || c == '/' || c == '-';
        if (!allowed) return false;
    }
    std::size_t start = 0;
    // The comparison must include the size so that a trailing "/" is seen: for "a/" the second
    // round starts at 2, finds an empty segment and refuses the name. For "a/b" the start ends at
    // 4, past the size of 3.
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string segment = name.substr(start, end - start);
        // Only a segment that is exactly ".." is refused; "a..b" passes.
        if (segment.empty() || segment == "..") return false;
        start = end + 1;
    }
    return true;
}

std::string HelpText() {
    std::ostringstream out;
    out << "Commands:\n";
    for (const HelpEntry& entry : kHelpEntries) {
        // setw applies to the next output only, so it is set again for each entry and does not pad
        // the description.
        out << std::left << std::setw(kHelpSyntaxWidth) << entry.syntax << entry.description << '\n';
    }
    return out.str();
}

std::size_t HelpEntryCount() {
    // The "Commands:" heading is not counted, so HelpText has one line more than this.
    return std::size(kHelpEntries);
}

std::string VersionBlock() {
    std::ostringstream out;
    out << "Version: " << TarvinoxVersionText() << '\n';
    // These macros give the time this source file was compiled; a build that does not recompile it
    // keeps the former stamp.
    out << "Date:    " << __DATE__ << ", " << __TIME__ << '\n';
    out << "Host:    " << GALVESK_BUILD_HOST << '\n';
    // This build records no revision: both revision texts are empty.
    out << "Git:      (revision: )\n";
    return out.str();
}

}  // namespace ConsoleText
