/*
 * Validates network settings and names, checks paths, runs commands for their output and picks the
 * USB folder inserted last. Most validators leave the decision to a small file-local predicate
 * that does not log, then log the outcome and return a code or bool. IPInRange() builds on
 * validSubnetMask(), which in turn relies on split() and readOctet(). The readCommandOutput()
 * overloads pass the work to CommandRunner and turn its failure results into exceptions. Apart
 * from the logger, no state is kept here between calls.
 */
#include "GlobalUtility.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "CommandRunner.h"
#include "ConfigConstants.h"
#include "FileReader.h"
#include "UsbStickFinder.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("GlobalUtility");

const char* const kCommandFailed = "GlobalUtility::readCommandOutput popen() failed!";
const char* const kCommandTimedOut =
    "GlobalUtility::readCommandOutput the command did not end within its time limit";
const char* const kCommandTooLoud =
    "GlobalUtility::readCommandOutput the command printed more than its output may hold";

// RFC 1123 limits of a DNS name.
constexpr size_t kMaxLabelLength = 63;
constexpr size_t kMaxNameLength = 253;

// The eight-bit values a mask octet may take.
bool isMaskOctet(long value) {
    switch (value) {
    case 0: case 128: case 192: case 224: case 240: case 248: case 252: case 254: case 255:
        return true;
    default:
        return false;
    }
}

// The octet a mask piece reads as: a whole decimal number, digits only; -1 for any other
// piece (empty, signed, blank, trailing text, leading zeros). Numbers too large for a long
// read as the largest long.
long readOctet(const std::string& piece) {
    if (piece.empty() || piece.find_first_not_of("0123456789") != std::string::npos) return -1;
    if (piece.size() > 1 && piece[0] == '0') return -1;
    return strtol(piece.c_str(), nullptr, 10);
}

bool isAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Letters, digits and "-", first and last a letter or digit.
bool isLabel(const std::string& text, size_t begin, size_t end) {
    // The range is half open: `end` is one past the last character. An empty range fails, which is
    // how isDomain() refuses "a..b".
    if (begin >= end || !isAlnum(text[begin]) || !isAlnum(text[end - 1])) return false;
    for (size_t i = begin; i < end; ++i)
        if (!isAlnum(text[i]) && text[i] != '-') return false;
    return true;
}

bool isHostname(const std::string& name) {
    return name.size() <= kMaxLabelLength && isLabel(name, 0, name.size());
}

bool isDomain(const std::string& domain) {
    size_t end = domain.size();
    // One trailing dot, the root of a fully written name, is left out of the length and the
    // labels: "example.com." has 12 characters and is checked as 11.
    if (end > 0 && domain[end - 1] == '.') --end;
    if (end == 0 || end > kMaxNameLength) return false;
    size_t begin = 0;
    // Equality keeps the loop going for an empty last label. For "a..", `end` is 2 after the
    // trailing dot is dropped; the label "a" moves `begin` to 2, and the empty label there is
    // refused.
    while (begin <= end) {
        size_t dot = domain.find('.', begin);
        if (dot == std::string::npos || dot > end) dot = end;
        if (dot - begin > kMaxLabelLength || !isLabel(domain, begin, dot)) return false;
        begin = dot + 1;
    }
    return true;
}

// Looser than isDomain(): letters, digits, hyphens and dots may follow in any order between an
// alphanumeric first and last character, and labels are not measured one by one. At least two
// characters are needed.
bool isServername(const std::string& name) {
    if (name.size() < 2 || name.size() > kMaxNameLength) return false;
    if (!isAlnum(name.front()) || !isAlnum(name.back())) return false;
    for (char c : name)
        if (!isAlnum(c) && c != '-' && c != '.') return false;
    return true;
}

bool isAddress(int family, const std::string& text) {
    // Sized for an IPv6 address, the larger of the two results inet_pton may write here. The
    // parsed bytes are dropped; only success counts.
    unsigned char address[sizeof(in6_addr)];
    return GlobalUtility::isWholeText(text) && inet_pton(family, text.c_str(), address) == 1;
}

// Shared by both address validators: `function` is the name put in the log, and `valid` is the
// code returned on success, so each family keeps its own success value.
int validateAddress(int family, const std::string& address, const char* function, int valid) {
    if (address.empty()) {
        logger.zqError("GlobalUtility::%s error - Empty address.", function);
        return GlobalUtility::ADDRESS_EMPTY;
    }
    if (isAddress(family, address)) return valid;
    logger.zqError("GlobalUtility::%s error - ip not in range.", function);
    return GlobalUtility::ADDRESS_INVALID;
}

// Marks that are decimal numbers compare as numbers, above every other mark; the others
// compare as text.
bool isNumber(const std::string& mark) {
    if (mark.empty()) return false;
    for (char c : mark)
        if (c < '0' || c > '9') return false;
    return true;
}

bool markIsGreater(const std::string& mark, const std::string& than) {
    const bool number = isNumber(mark);
    // When just one of the marks is a number, that one is the greater, whatever the text of the
    // other.
    if (number != isNumber(than)) return number;
    if (!number) return mark > than;
    // Leading zeros go first, so that length can decide. find_first_not_of gives npos for a mark
    // of zeros only, and min() turns that into an empty string instead of an out_of_range
    // exception from substr.
    const std::string a = mark.substr(std::min(mark.find_first_not_of('0'), mark.size()));
    const std::string b = than.substr(std::min(than.find_first_not_of('0'), than.size()));
    // Comparing digits as text avoids overflow for marks of any length. "0010" against "9" becomes
    // "10" against "9": two digits beat one. With equal lengths, text order is numeric order.
    if (a.size() != b.size()) return a.size() > b.size();
    return a > b;
}

// The insertion mark: the part of the folder's own name after its first "-", or the whole
// name when it holds none.
std::string insertionMark(const std::string& folder) {
    // For "/media/usb-12" the name is "usb-12" and the mark "12". Later dashes stay in the mark,
    // so "usb-12-3" gives "12-3", which markIsGreater() compares as text.
    const size_t slash = folder.rfind('/');
    const std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
    const size_t dash = name.find('-');
    return dash == std::string::npos ? name : name.substr(dash + 1);
}

}  // namespace

// C functions stop at the first NUL. Without this test "a\0b" would be checked or opened as "a"
// while the caller's string still holds more.
bool GlobalUtility::isWholeText(const std::string& text) {
    return text.find('\0') == std::string::npos;
}

int GlobalUtility::checkIfFileExists(std::string path, std::string label) {
    if (!isWholeText(path)) {
        logger.zqError("%s file name holds a NUL character.", label.c_str());
        return NOT_FOUND;
    }
    // A caller or a document names the path: what lies there may be a FIFO, which a plain
    // open would wait on, or a device; only a regular file counts.
    const int fd = FileReader::openRegular(path);
    // The descriptor served only for the check and is closed at once. Since the file must open for
    // reading, one that exists but may not be read also gives NOT_FOUND.
    if (fd >= 0) {
        close(fd);
        return FOUND;
    }
    // These are the two errno values openRegular() sets for something that is there but is no
    // regular file. The general message below is logged in addition.
    if (errno == EINVAL || errno == EISDIR)
        logger.zqError("%s file is not a regular file.", label.c_str());
    logger.zqError("%s file does not exist.", label.c_str());
    return NOT_FOUND;
}

int GlobalUtility::checkIfPathExists(std::string path, std::string label) {
    if (!isWholeText(path)) {
        logger.zqError("%s path name holds a NUL character.", label.c_str());
        return NOT_FOUND;
    }
    // Opening the folder tests kind and read permission together: a plain file at the path gives
    // NOT_FOUND.
    if (DIR* dir = opendir(path.c_str())) {
        closedir(dir);
        return FOUND;
    }
    logger.zqError("%s path does not exist.", label.c_str());
    return NOT_FOUND;
}

// Accepts whatever kind of entry lies at the path. stat follows links, so a link whose target is
// gone gives false. Unlike the two checks above, it logs nothing.
bool GlobalUtility::checkPath(std::string path) {
    struct stat st;
    return isWholeText(path) && stat(path.c_str(), &st) == 0;
}

uint32_t IPToUInt(std::string text) {
    int a = 0, b = 0, c = 0, d = 0;
    if (sscanf(text.c_str(), "%d.%d.%d.%d", &a, &b, &c, &d) != 4) return 0;
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(b) << 16 |
           static_cast<uint32_t>(c) << 8 | static_cast<uint32_t>(d);
}

int GlobalUtility::validateIPV4(std::string address) {
    return validateAddress(AF_INET, address, "validateIPV4", IPV4_VALID);
}

int GlobalUtility::validateIPV6(std::string address) {
    return validateAddress(AF_INET6, address, "validateIPV6", IPV6_VALID);
}

int GlobalUtility::validSubnetMask(std::string mask) {
    std::vector<long> octets;
    for (const std::string& piece : split(mask, '.')) {
        const long octet = readOctet(piece);
        if (octet < 0) {
            logger.zqError("Failed to set subnet. Invalid value: %s", piece.c_str());
            return MASK_INVALID;
        }
        octets.push_back(octet);
    }
    if (octets.size() != 4) {
        logger.zqError("Failed to set subnet. Use four octets in dot notation.");
        return MASK_INVALID;
    }
    uint32_t bits = 0;
    for (long octet : octets) {
        if (!isMaskOctet(octet)) {
            logger.zqError("Failed to set subnet. Mask octets only use 0, 128, 192, 224, 240, "
                           "248, 252, 254 or 255 decimal values.");
            return MASK_INVALID;
        }
        // Each octet moves the earlier ones up by eight bits, so after four rounds the first one
        // is in the top byte, matching the layout of IPToUInt().
        bits = bits << 8 | static_cast<uint32_t>(octet);
    }
    // The host bits must be all the low bits: 255.0.255.0 is no mask.
    const uint32_t hostBits = ~bits;
    if ((hostBits & (hostBits + 1)) != 0) {
        logger.zqError("Failed to set subnet. Mask bits must be contiguous.");
        return MASK_INVALID;
    }
    return MASK_VALID;
}

int GlobalUtility::IPInRange(std::string address, std::string mask, std::string gateway) {
    if (!isWholeText(address) || !isWholeText(gateway)) {
        logger.zqError("Invalid address: it holds a NUL character");
        return NOT_IN_RANGE;
    }
    const uint32_t a = IPToUInt(address);
    const uint32_t m = IPToUInt(mask);
    const uint32_t g = IPToUInt(gateway);
    // `m` is used only after this test. The mask needs no NUL test above, because readOctet()
    // refuses a piece holding anything but digits.
    if (validSubnetMask(mask) != MASK_VALID) {
        logger.zqError("Invalid subnet mask");
        return NOT_IN_RANGE;
    }
    if ((a & m) != (g & m)) {
        logger.zqError("Invalid subnet range");
        return NOT_IN_RANGE;
    }
    logger.zqInfo("Valid subnet range");
    // All host bits are zero. An address that IPToUInt() could not read is 0 and ends here at the
    // latest; an unreadable gateway is stopped in the same way by its own test below.
    if (a == (a & m)) {
        logger.zqError("IP cannot be network address");
        return NOT_IN_RANGE;
    }
    if (a == (~m | g)) {
        logger.zqError("IP cannot be broadcast address");
        return NOT_IN_RANGE;
    }
    if (g == (a & m)) {
        logger.zqError("Gateway cannot be network address");
        return NOT_IN_RANGE;
    }
    if (g == (~m | g)) {
        logger.zqError("Gateway cannot be broadcast address");
        return NOT_IN_RANGE;
    }
    return IN_RANGE;
}

bool GlobalUtility::validateHostname(std::string name) {
    if (isHostname(name)) {
        logger.zqInfo("GlobalUtility::validateHostname this is a valid hostname.");
        return true;
    }
    logger.zqError("GlobalUtility::validateHostname this is NOT a valid hostname.");
    return false;
}

bool GlobalUtility::validateDomain(std::string& domain) {
    if (isDomain(domain)) {
        logger.zqInfo("GlobalUtility::validateDomain this is a valid domain.");
        return true;
    }
    logger.zqError("GlobalUtility::validateDomain this is NOT a valid domain: %s",
                   domain.c_str());
    return false;
}

bool GlobalUtility::validateServername(std::string name) {
    if (isServername(name)) {
        logger.zqInfo("GlobalUtility::validateServername this is a valid ServerName.");
        return true;
    }
    logger.zqError("GlobalUtility::validateServername this is NOT a valid ServerName.");
    return false;
}

bool GlobalUtility::validateIPServerName(std::string text) {
    if (text.empty()) {
        logger.zqError("GlobalUtility::validateIPServerName empty input.");
        return false;
    }
    if (!isWholeText(text)) {
        logger.zqError("GlobalUtility::validateIPServerName input holds a NUL character.");
        return false;
    }
    // Addresses are tried before names because a dotted IPv4 text also satisfies isServername()
    // and would otherwise be logged as a name.
    if (isAddress(AF_INET, text)) {
        logger.zqInfo("GlobalUtility::validateIPServerName this is a valid IPV4.");
        return true;
    }
    if (isAddress(AF_INET6, text)) {
        logger.zqInfo("GlobalUtility::validateIPServerName this is a valid IPV6.");
        return true;
    }
    if (isServername(text)) {
        logger.zqInfo("GlobalUtility::validateIPServerName this is a valid ServerName.");
        return true;
    }
    logger.zqError("GlobalUtility::validateIPServerName this is NOT a valid IP or ServerName.");
    return false;
}

bool GlobalUtility::isDecimalInRange(const std::string& text, unsigned long min,
                                     unsigned long max) {
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
    unsigned long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        const unsigned long digit = static_cast<unsigned long>(c - '0');
        // Tests value * 10 + digit <= max without computing it, so nothing overflows. With max
        // 255, "256" reaches value 25 and digit 6: (255 - 6) / 10 is 24, and 25 exceeds it. "255"
        // passes, as (255 - 5) / 10 is 25. The digit > max part keeps the unsigned subtraction
        // from wrapping when max is below 9.
        if (digit > max || value > (max - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return value >= min;
}

// Empty pieces at the start and in the middle are kept, but none is added after a final separator:
// "a..b" gives "a", "", "b", while "a." gives just "a". Empty text gives no pieces.
std::vector<std::string> GlobalUtility::split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start < text.size()) {
        const size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    return pieces;
}

namespace {

// The output of a command that ran, or the exception of one that did not start or end.
std::string commandOutput(int result, std::string& output) {
    // Only these three results throw; for other results the collected output is returned as it is.
    if (result == CommandRunner::NOT_STARTED) throw std::runtime_error(kCommandFailed);
    if (result == CommandRunner::TIMED_OUT) throw std::runtime_error(kCommandTimedOut);
    if (result == CommandRunner::OUTPUT_TOO_LARGE) throw std::runtime_error(kCommandTooLoud);
    return output;
}

}  // namespace

std::string GlobalUtility::readCommandOutput(const char* command) {
    return readCommandOutput(command, CommandRunner::timeLimit());
}

std::string GlobalUtility::readCommandOutput(const char* command, std::chrono::seconds limit) {
    std::string output;
    if (!command) throw std::runtime_error(kCommandFailed);
    // `output` is passed by reference, so commandOutput() sees the text the runner stored,
    // whichever argument is evaluated first.
    return commandOutput(CommandRunner::runFixed(command, output, limit), output);
}

std::string GlobalUtility::readCommandOutput(const std::vector<std::string>& argv) {
    std::string output;
    return commandOutput(CommandRunner::run(argv, output), output);
}

std::string GlobalUtility::checkIfUsbExist() {
    return UsbStickFinder(USB_MOUNT_DIR).lastInserted();
}

bool GlobalUtility::checkIfUsbFileExists(std::string& name) {
    return UsbStickFinder(USB_MOUNT_DIR).findFile(name);
}

// Returns the key whose value is greatest in plain text order, where "9" is above "10". On a tie
// the first key in map order stays, because the comparison is strict. An empty map gives "".
std::string maxElement(std::map<std::string, std::string> map) {
    auto kept = map.begin();
    for (auto it = map.begin(); it != map.end(); ++it)
        if (it->second > kept->second) kept = it;
    return kept == map.end() ? "" : kept->first;
}

std::string findLastUsbInserted(std::vector<std::string> folders) {
    std::map<std::string, std::string> marks;
    // The map drops repeated folders and sorts them by path, so when marks are equal the first
    // path wins, regardless of the order in the list. "/media/usb-10" wins over "/media/usb-9"
    // because markIsGreater() compares their marks as numbers.
    for (const std::string& folder : folders) marks.emplace(folder, insertionMark(folder));
    auto kept = marks.begin();
    for (auto it = marks.begin(); it != marks.end(); ++it)
        if (markIsGreater(it->second, kept->second)) kept = it;
    return kept == marks.end() ? "" : kept->first;
}
