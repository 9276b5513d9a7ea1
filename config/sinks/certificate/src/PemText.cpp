/*
 * Cuts a PEM text into header, body and footer and joins them again in one of two layouts.
 * normalise must succeed first, since storedText and fileText only put together the parts it left
 * behind. They differ in the body alone, kept on one line or wrapped.
 */
#include "PemText.h"

#include <initializer_list>

#include "ConfigConstants.h"

namespace {

// Whether each text is found in order, each search starting one character after the
// start of the previous find.
bool foundInOrder(const std::string& text, std::initializer_list<const std::string*> parts) {
    size_t from = 0;
    bool first = true;
    for (const std::string* part : parts) {
        const size_t at = text.find(*part, first ? 0 : from);
        if (at == std::string::npos) return false;
        from = at + 1;
        first = false;
    }
    return true;
}

}  // namespace

PemText::Result PemText::normalise(const std::string& text, const std::string& label) {
    // Cleared up front, so a refused text does not leave the parts of an earlier one.
    _header.clear();
    _body.clear();
    _footer.clear();
    if (text.empty() || !foundInOrder(text, {&PEM_BEGIN_PREFIX, &label, &PEM_DASHES,
                                             &PEM_END_PREFIX, &label, &PEM_DASHES}))
        return Result::Malformed;

    const size_t begin = text.find(PEM_BEGIN_PREFIX);
    // Searching from one past the start skips the dashes that open the header and finds those that
    // close it.
    const size_t headerDashes = text.find(PEM_DASHES, begin + 1);
    const size_t bodyStart = headerDashes + PEM_DASHES.size();
    // May lie before bodyStart: with eight dashes between label and "END", it is headerDashes + 3
    // while bodyStart is headerDashes + 5. The comparison must therefore precede the subtraction,
    // which would wrap around.
    const size_t end = text.find(PEM_END_PREFIX, headerDashes + 1);
    // Dashes that run straight into the footer leave no body at all.
    if (end == std::string::npos || end <= bodyStart || end - bodyStart <= 1)
        return Result::EmptyBody;

    const size_t footer = text.find(PEM_END_PREFIX);
    const size_t footerDashes = text.find(PEM_DASHES, footer + PEM_END_PREFIX.size());
    _header = text.substr(begin, bodyStart - begin);
    _footer = footerDashes == std::string::npos
                  ? text.substr(footer)
                  : text.substr(footer, footerDashes + PEM_DASHES.size() - footer);
    for (size_t i = bodyStart; i < end; ++i)
        if (text[i] != ' ' && text[i] != '\n') _body += text[i];
    return Result::Normalised;
}

std::string PemText::storedText() const {
    return _header + NEWLINE + _body + NEWLINE + _footer;
}

std::string PemText::fileText() const {
    std::string wrapped;
    for (size_t at = 0; at < _body.size(); at += LINE_LENGTH) {
        // The break goes before each line but the first, so 128 characters give two lines and no
        // blank third.
        if (at > 0) wrapped += NEWLINE;
        wrapped += _body.substr(at, LINE_LENGTH);
    }
    return _header + NEWLINE + wrapped + NEWLINE + _footer;
}
