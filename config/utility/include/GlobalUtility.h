#pragma once

// Stateless utility functions of the configuration stack: file and folder checks, address,
// mask, host, domain and number validation, text splitting, command output capture and the
// USB stick lookup. The checks and validators log every refusal at error level and every
// acceptance at info level on the logger "GlobalUtility"; isDecimalInRange and split log
// nothing. Any function may be called from any thread.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class GlobalUtility {
public:
    GlobalUtility() = delete;

    /// Results of checkIfFileExists and checkIfPathExists.
    static constexpr int FOUND = 1;
    static constexpr int NOT_FOUND = 0;
    /// Results of validateIPV4 and validateIPV6.
    static constexpr int IPV4_VALID = 1;
    static constexpr int IPV6_VALID = 7;
    static constexpr int ADDRESS_INVALID = -1;
    static constexpr int ADDRESS_EMPTY = -7;
    /// Results of validSubnetMask.
    static constexpr int MASK_VALID = 0;
    static constexpr int MASK_INVALID = -1;
    /// Results of IPInRange.
    static constexpr int IN_RANGE = 1;
    static constexpr int NOT_IN_RANGE = 0;

    /// Whether `text` holds no NUL character, so that the C library sees all of it. Every
    /// check below refuses a text that is not whole.
    static bool isWholeText(const std::string& text);

    /// FOUND when `path` is a regular file that can be opened for reading (opened without
    /// waiting: a FIFO or a device is refused at once); otherwise logs "<label> file does
    /// not exist." and returns NOT_FOUND.
    static int checkIfFileExists(std::string path, std::string label);
    /// FOUND when `path` can be opened as a folder; otherwise logs "<label> path does not
    /// exist." and returns NOT_FOUND.
    static int checkIfPathExists(std::string path, std::string label);
    /// Whether `path` exists (stat); logs nothing.
    static bool checkPath(std::string path);

    /// IPV4_VALID, ADDRESS_INVALID or ADDRESS_EMPTY for a dotted IPv4 address.
    static int validateIPV4(std::string address);
    /// IPV6_VALID, ADDRESS_INVALID or ADDRESS_EMPTY for an IPv6 address.
    static int validateIPV6(std::string address);
    /// MASK_VALID for a dotted mask of four octets, each a whole decimal number without a
    /// leading zero ("0" itself is one), whose one-bits are contiguous from the left;
    /// MASK_INVALID otherwise.
    static int validSubnetMask(std::string mask);
    /// IN_RANGE when the mask is valid, address and gateway share its subnet, and neither
    /// is the subnet's network or broadcast address; NOT_IN_RANGE otherwise.
    static int IPInRange(std::string address, std::string mask, std::string gateway);

    /// Host name of one label: letters, digits and "-", starting and ending with a letter
    /// or digit, 63 characters at most.
    static bool validateHostname(std::string name);
    /// Domain name: such labels separated by single dots, one trailing dot allowed, 253
    /// characters at most besides that dot. The argument is not changed.
    static bool validateDomain(std::string& domain);
    /// Server name: letters, digits, "-" and ".", starting and ending with a letter or
    /// digit, 2 to 253 characters.
    static bool validateServername(std::string name);
    /// True for an IPv4 address, an IPv6 address or a server name.
    static bool validateIPServerName(std::string text);
    /// Whether `text` is a number from `min` to `max` in decimal digits only: no sign, no
    /// blank, no leading zero ("0" itself is one). Logs nothing.
    static bool isDecimalInRange(const std::string& text, unsigned long min, unsigned long max);

    /// The pieces of `text` between `separator`s, left to right: two separators in a row
    /// give an empty piece, one at the end none; the empty text has none.
    static std::vector<std::string> split(const std::string& text, char separator);

    /// Runs a fixed command text (a constant of ConfigConstants.h, never a text holding an
    /// outside value) through the shell and returns everything it wrote to its standard
    /// output, unchanged. Its exit status is not examined. Throws std::runtime_error
    /// "GlobalUtility::readCommandOutput popen() failed!" when it cannot be started, and
    /// "GlobalUtility::readCommandOutput the command did not end within its time limit"
    /// when it was ended at its limit, and "GlobalUtility::readCommandOutput the command
    /// printed more than its output may hold" when it was ended past
    /// CommandRunner::MAX_OUTPUT_BYTES (see CommandRunner).
    static std::string readCommandOutput(const char* command);
    /// The same within `limit` instead of the commands' own limit.
    static std::string readCommandOutput(const char* command, std::chrono::seconds limit);
    /// The same for a program and its arguments, run without a shell (see CommandRunner).
    static std::string readCommandOutput(const std::vector<std::string>& argv);

    /// Folder of the most recently inserted USB stick under USB_MOUNT_DIR (no trailing
    /// slash), or an empty text when there is none. A stick is a folder there; a symbolic
    /// link there is none, so nothing written to a stick leaves that folder.
    static std::string checkIfUsbExist();
    /// Whether some USB stick holds a file `name`. Then `name` becomes that file's full
    /// path on the most recently inserted of those sticks; with no stick holding it,
    /// "/" followed by the old name. A name that is empty, ".", ".." or holds "/" is
    /// refused: false, and `name` is left as it was.
    static bool checkIfUsbFileExists(std::string& name);
};

/// Value of a dotted IPv4 text read as four decimal fields (not range-checked); 0 when it
/// does not read.
uint32_t IPToUInt(std::string text);

/// Key whose value is greatest (byte-wise); among equal values the first key in order.
/// An empty text for an empty map.
std::string maxElement(std::map<std::string, std::string> map);

/// The folder, of the given stick folders, whose insertion mark (the part of its name
/// after the first "-") is greatest as a number; names without a numeric mark come below
/// every numbered one and compare as text. An empty text for an empty list.
std::string findLastUsbInserted(std::vector<std::string> folders);
