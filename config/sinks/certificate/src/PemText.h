#pragma once

// Normal form of the PEM text of a certificate or key as the certificate store keeps it.
// Pure text work: nothing here decodes the body or looks at the file system.

#include <string>

class PemText {
public:
    /// Outcome of normalise().
    enum class Result {
        Normalised,  ///< the text is framed by a header and footer of the label
        Malformed,   ///< empty, or a header or footer of the label is missing
        EmptyBody,   ///< framed, but with at most one character between the frames
    };

    /// Length of a body line in the files written.
    static constexpr size_t LINE_LENGTH = 64;

    PemText() = default;

    /// Checks that `text` holds "-----BEGIN ", `label`, "-----", "-----END ", `label` and
    /// "-----" in this order, and splits it into the header line (through the dashes that
    /// close it), the body and the footer (the first "-----END " through the dashes after
    /// it). Blanks and line feeds are removed from the body; other characters stay.
    Result normalise(const std::string& text, const std::string& label);

    /// The header, e.g. "-----BEGIN CERTIFICATE-----".
    const std::string& header() const { return _header; }
    /// The footer, e.g. "-----END CERTIFICATE-----".
    const std::string& footer() const { return _footer; }
    /// Header, line feed, the whole body on one line, line feed, footer: the stored form.
    std::string storedText() const;
    /// Header, line feed, the body in lines of LINE_LENGTH characters, line feed, footer:
    /// the form written to files (without a final line feed).
    std::string fileText() const;

private:
    std::string _header;
    std::string _body;
    std::string _footer;
};
