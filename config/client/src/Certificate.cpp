/*
 * Holds one certificate with its key and descriptive fields, converts it from and to an entry of
 * the configuration's JSON lists, and checks that it is complete. The JSON assignment and toJSON
 * use the same member names. The domain decides whether the private key takes part: for an
 * authority it is neither read, written nor checked. The PEM check looks at the order of the
 * markers, not at the encoded content between them.
 */
#include "Certificate.h"

#include <utility>

#include "ConfigConstants.h"
#include "JsonText.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("CertificateCfg");

const char* const kId = "id";
const char* const kCertificateValue = "certificateValue";
const char* const kKeyValue = "keyValue";
const char* const kSubject = "subject";
const char* const kIssuer = "issuer";
const char* const kBeforeDate = "beforeDate";
const char* const kAfterDate = "afterDate";
const char* const kDomain = "domain";
const char* const kFormat = "format";

// Position of `what` in `text` from `from` on; npos once an earlier search failed.
size_t findFrom(const std::string& text, const std::string& what, size_t from) {
    return from == std::string::npos ? std::string::npos : text.find(what, from);
}

// npos is passed through, because npos + 1 would wrap to 0 and restart the search at the beginning
// of the text.
size_t after(size_t position) {
    return position == std::string::npos ? std::string::npos : position + 1;
}

}  // namespace

// Starts as a PEM authority, the domain for which validate asks for no key value.
Certificate::Certificate() : _domain(CERT_DOMAIN_AUTHORITY), _format(CERT_FORMAT_PEM) {}

Certificate::Certificate(const Certificate& other) = default;

Certificate& Certificate::operator=(const Certificate& other) = default;

std::string Certificate::getId() const {
    return _id;
}

std::string Certificate::getCertificateValue() const {
    return _certificateValue;
}

std::string Certificate::getKeyValue() const {
    return _keyValue;
}

std::string Certificate::getSubject() const {
    return _subject;
}

std::string Certificate::getIssuer() const {
    return _issuer;
}

std::string Certificate::getNotBeforeDate() const {
    return _notBeforeDate;
}

std::string Certificate::getNotAfterDate() const {
    return _notAfterDate;
}

CertificateDomain Certificate::getDomain() const {
    return _domain;
}

CertificateFormat Certificate::getFormat() const {
    return _format;
}

void Certificate::setId(std::string id) {
    _id = std::move(id);
}

void Certificate::setCertificateValue(std::string value) {
    _certificateValue = std::move(value);
}

void Certificate::setKeyValue(std::string value) {
    _keyValue = std::move(value);
}

void Certificate::setDomain(CertificateDomain domain) {
    _domain = domain;
}

void Certificate::setFormat(CertificateFormat format) {
    _format = format;
}

// The domain has to be read before the last step, which uses it to decide whether the entry's key
// value is taken over. The result is a copy of the object, not a reference to it.
Certificate Certificate::operator=(const Json::Value& entry) {
    _id = jsonText(jsonMember(entry, kId));
    _domain = stringToCertificateDomain(jsonText(jsonMember(entry, kDomain)).c_str());
    _format = stringToCertificateFormat(jsonText(jsonMember(entry, kFormat)).c_str());
    _certificateValue = jsonText(jsonMember(entry, kCertificateValue));
    _subject = jsonText(jsonMember(entry, kSubject));
    _issuer = jsonText(jsonMember(entry, kIssuer));
    _notBeforeDate = jsonText(jsonMember(entry, kBeforeDate));
    _notAfterDate = jsonText(jsonMember(entry, kAfterDate));
    if (_domain != CERT_DOMAIN_AUTHORITY) _keyValue = jsonText(jsonMember(entry, kKeyValue));
    return *this;
}

void Certificate::toJSON(Json::Value& out) const {
    // Starting from a new object drops whatever members `out` held before.
    out = Json::Value(Json::objectValue);
    out[kId] = _id;
    out[kCertificateValue] = _certificateValue;
    if (_domain != CERT_DOMAIN_AUTHORITY) out[kKeyValue] = _keyValue;
    out[kSubject] = _subject;
    out[kIssuer] = _issuer;
    out[kBeforeDate] = _notBeforeDate;
    out[kAfterDate] = _notAfterDate;
    out[kDomain] = CertificateDomainToString(_domain);
    out[kFormat] = CertificateFormatToString(_format);
}

// Collects all faults before logging, so one line names everything to correct. With an empty id
// and an empty certificate text, an otherwise valid authority is reported as "Id,Certificate value
// have not been set or are invalid."
int Certificate::validate() const {
    std::string faults;
    if (_id.empty()) faults += "Id,";
    // The unsigned cast lets one comparison refuse both ends of the range: -1 becomes a very large
    // number and fails like a value that is too high.
    if (static_cast<unsigned>(_domain) >= static_cast<unsigned>(CERT_DOMAIN_COUNT)) {
        faults += "Domain,";
    }
    if (_format != CERT_FORMAT_PEM) faults += "Format,";
    if (_domain != CERT_DOMAIN_AUTHORITY && checkCertificateValue(PEM_LABEL_KEY, _keyValue) != 0) {
        faults += "Key value,";
    }
    if (checkCertificateValue(PEM_LABEL_CERTIFICATE, _certificateValue) != 0) {
        faults += "Certificate value,";
    }
    if (faults.empty()) return 0;
    // Removes the trailing comma; the return above ensures that there is one.
    faults.pop_back();
    faults += " have not been set or are invalid. ";
    logger.zqError("Certificate::validate Certificate's %s", faults.c_str());
    return -1;
}

// Looks for six markers in order: begin prefix, label, dashes, end prefix, label, dashes. Each
// search starts one character past the start of the previous match, so an end marker that stands
// only before the begin marker does not count. Once one is missing, npos runs through the
// remaining searches; a text cut off before its end prefix gives npos for `end`, `endLabel` and
// `endDashes`, so testing the last position is enough.
int Certificate::checkCertificateValue(std::string label, std::string text) const {
    if (label.empty() || text.empty()) return -1;
    const size_t begin = findFrom(text, PEM_BEGIN_PREFIX, 0);
    const size_t beginLabel = findFrom(text, label, after(begin));
    const size_t beginDashes = findFrom(text, PEM_DASHES, after(beginLabel));
    const size_t end = findFrom(text, PEM_END_PREFIX, after(beginDashes));
    const size_t endLabel = findFrom(text, label, after(end));
    const size_t endDashes = findFrom(text, PEM_DASHES, after(endLabel));
    return endDashes == std::string::npos ? -1 : 0;
}
