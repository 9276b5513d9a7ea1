#pragma once

#include <string>
#include <vector>

/// The console's pure text rules: how a line splits into its command word and the rest,
/// how each command reads its arguments, which preset names a device accepts, and the
/// help and version texts. Nothing here touches the device or the library.
namespace ConsoleText {

/// `text` without leading and trailing blanks, tabs, CRs and LFs.
std::string Trim(const std::string& text);

/// The trimmed line's word up to its first blank (a tab does not separate) and the rest
/// after that blank, both trimmed.
void SplitCommandLine(const std::string& line, std::string& word, std::string& rest);

/// The first word of `rest` up to a blank, trimmed.
std::string FirstWord(const std::string& rest);

/// Up to `count` words separated by blanks or tabs, a double-quoted part staying in one
/// word; enclosing quotes are removed.
std::vector<std::string> SplitWords(const std::string& rest, std::size_t count);

/// The path of "get": the rest, losing enclosing double quotes and then trimmed.
std::string GetPath(const std::string& rest);

/// The path and value of "set": the path ends at "=", a blank or a tab, the value at a
/// blank, tab, CR or LF, neither inside double quotes; enclosing quotes are removed (and
/// the blanks and tabs before the closing quote of the path). False when there is no path.
bool SetArguments(const std::string& rest, std::string& path, std::string& value);

/// The words of "store" and "recall": the kind up to a blank, the target up to the next
/// blank (neither trimmed, so two blanks give an empty word), then the trimmed path.
struct PresetArguments {
    std::string kind;
    std::string target;
    std::string path;
};
PresetArguments SplitPresetArguments(const std::string& rest);

/// How many of the four double quotes of "putfile" a rest holds.
enum class QuotedPair {
    kTooFew,   ///< fewer than two: neither text
    kPathOnly, ///< two or three: the path only
    kBoth,     ///< four: the path and the address
};
/// The path between the first and second quote and the address between the third and
/// fourth; text outside them is ignored.
QuotedPair PutFileArguments(const std::string& rest, std::string& path, std::string& address);

/// A preset name a peer may use: not empty, relative, no empty or ".." segment, and only
/// letters, digits, ".", "_", "/" and "-".
bool IsValidPresetName(const std::string& name);

/// "Commands:" and one line per console command: syntax in 39 columns, then the
/// description; each line ends with a line feed.
std::string HelpText();
/// Number of entry lines of HelpText.
std::size_t HelpEntryCount();

/// The four lines of the version block, each ending with a line feed.
std::string VersionBlock();

}  // namespace ConsoleText
