#pragma once

#include <string>
#include <vector>

namespace Tarvinox {

/// Splits one line of protocol or console text into words, command word first, and tells
/// the formatter which characters it treats specially.
class IParser {
public:
    virtual ~IParser() = default;

    /// Appends the words of `line` to `words` (which it does not clear); `maxWords` -1 for
    /// no limit, else once `words` holds that many the rest of the text is one last word.
    /// Default rule: words end at the separator; leading blanks of a word are skipped; a
    /// backslash takes the next character literally; double quotes enclose a stretch in
    /// which the separator is literal (the quotes are dropped); the last word is always
    /// appended, even empty; finally trailing white space is trimmed from every word.
    virtual void ParseLine(const std::string& line, std::vector<std::string>& words, int maxWords);
    /// The character the formatter quotes for; 0 for none.
    virtual char SpecialChar() const = 0;
    /// The character that ends a word.
    virtual char Separator() const = 0;
    /// Whether ParseLine first runs the line through PreprocessingHook. Default false.
    virtual bool WantsPreprocessing() const;
    /// Default: a copy of the line.
    virtual std::string PreprocessingHook(const std::string& line) const;
};

}  // namespace Tarvinox
