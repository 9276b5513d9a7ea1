#pragma once

// One certificate of the certificate domain, as an application sets it and as an entry of
// the domain's "certificates" or "authorities" list travels.

#include <json/json.h>

#include <string>

#include "CertificateDomain.h"

class Certificate {
public:
    /// All texts empty; a certificate authority in PEM until set otherwise.
    Certificate();
    Certificate(const Certificate& other);
    Certificate& operator=(const Certificate& other);

    std::string getId() const;
    std::string getCertificateValue() const;
    std::string getKeyValue() const;
    /// Filled in by the device: subject, issuer and validity of the certificate.
    std::string getSubject() const;
    std::string getIssuer() const;
    std::string getNotBeforeDate() const;
    std::string getNotAfterDate() const;
    CertificateDomain getDomain() const;
    CertificateFormat getFormat() const;

    void setId(std::string id);
    /// PEM text of the certificate.
    void setCertificateValue(std::string value);
    /// PEM text of the private key (identity certificates only).
    void setKeyValue(std::string value);
    void setDomain(CertificateDomain domain);
    void setFormat(CertificateFormat format);

    /// Fills the object from a list entry; a certificate authority keeps its key value.
    /// Returns a copy of the object.
    Certificate operator=(const Json::Value& entry);
    /// Writes the object as a list entry ("keyValue" only for an identity certificate).
    void toJSON(Json::Value& out) const;
    /// 0 when id, domain, format, key (identity only) and certificate are usable; else -1
    /// with one error line naming every fault.
    int validate() const;
    /// 0 when `text` holds a PEM block whose label contains `label`, else -1.
    int checkCertificateValue(std::string label, std::string text) const;

private:
    std::string _id;
    std::string _certificateValue;
    std::string _keyValue;
    std::string _subject;
    std::string _issuer;
    std::string _notBeforeDate;
    std::string _notAfterDate;
    CertificateDomain _domain;
    CertificateFormat _format;
};
