#pragma once

// The certificate domain (sink "certificate"): identity certificates with their private
// keys, certificate authorities, and the folder of the certificate store.

#include <string>

#include "BaseCfgAPI.h"
#include "Certificate.h"

class CertificateCfg : public BaseCfgAPI {
public:
    static constexpr int PARSE_FAILED = -8001;
    static constexpr int NOT_FOUND = -8002;             ///< getCertificateById
    static constexpr int ADD_INVALID = -8003;           ///< addCertificate: validate() failed
    static constexpr int ADD_DUPLICATE_ID = -8004;      ///< addCertificate: the id exists
    static constexpr int ADD_DOMAIN_TAKEN = -8005;      ///< addCertificate: the domain has one
    static constexpr int UPDATE_INVALID = -8006;        ///< updateCertificate: validate() failed
    static constexpr int UPDATE_NOT_FOUND = -8007;      ///< updateCertificate: no such id
    static constexpr int DELETE_NOT_FOUND = -8008;      ///< deleteCertificateById: no such id
    static constexpr int NO_CERTIFICATES = -8009;       ///< deleteAllCertificates
    static constexpr int NO_AUTHORITIES = -8010;        ///< deleteAllCertificateAuthorities
    static constexpr int NO_IDENTITIES = -8011;         ///< deleteAllIdentityCertificates

    /// Registers "authorities", "certificates" and the virtual "path", and refreshes.
    explicit CertificateCfg(cmAPI* api);
    /// Sink name "certificate", no bus client, no properties.
    CertificateCfg();
    ~CertificateCfg() override;

    int buildCommand(std::string& out) override;
    /// 0, or -8001 when the reply is no JSON object.
    int parseCommand(std::string reply) override;
    int refresh() override;

    /// Folder of the certificate store as the device reports it.
    std::string getCertificatePath();
    /// A new array of every certificate (identity certificates first, then authorities),
    /// released by the caller with delete[]; null with `count` 0 when there is none.
    Certificate* getListOfCertificates(int& count);
    /// Fills `out` from the first authority, else identity certificate, with that id.
    /// 0 or -8002.
    int getCertificateById(std::string id, Certificate& out);
    /// Adds a certificate: ids are unique within their list, and each identity domain holds
    /// one certificate. The result of sendSet, or -8003 to -8005.
    int addCertificate(const Certificate& certificate);
    /// Replaces the entry of the certificate's id in its list. The result of sendSet, or
    /// -8006 or -8007.
    int updateCertificate(const Certificate& certificate);
    /// Empties the PEM texts of the entries with that id; the device then removes them.
    /// The result of sendSet, or -8008.
    int deleteCertificateById(std::string id);
    /// Bulk deletions; the result of sendSet, or -8009, -8010, -8011 when there is nothing.
    int deleteAllCertificates();
    int deleteAllCertificateAuthorities();
    int deleteAllIdentityCertificates();
};
