/*
 * Checks that a domain name leads to its folder and, for two domains, to fixed certificate and key
 * files, and which ids may become file names. One table drives three lookups that write into a
 * string passed by the caller. Names outside the table's known domains get the general folder, and
 * a domain without fixed files leaves the string as it was.
 */
#include <gtest/gtest.h>

#include <string>

#include "CertificatePaths.h"
#include "ConfigConstants.h"

namespace {

struct DomainFiles {
    const char* domain;
    std::string folder;
    std::string certificate;  ///< fixed file, or empty
    std::string key;          ///< fixed file, or empty
};

TEST(CertificatePaths, EachDomainHasItsFolderAndFixedFiles) {
    const DomainFiles rows[] = {
        {"CertificateAuthority", OTHER_CERTS_DIR, "", ""},
        {"VESKIdentity", VESK_CERTS_DIR, "", ""},
        {"DOT1xIdentity", DOT1X_CERTS_DIR, DOT1X_CLIENT_CERT_PATH, DOT1X_CLIENT_KEY_PATH},
        {"SyslogIdentity", SYSLOG_CERTS_DIR, SYSLOG_CLIENT_CERT_PATH, SYSLOG_CLIENT_KEY_PATH},
        {"OtherIdentity", OTHER_CERTS_DIR, "", ""},
        {"nonsense", OTHER_CERTS_DIR, "", ""},
        {"", OTHER_CERTS_DIR, "", ""},
    };
    for (const DomainFiles& row : rows) {
        SCOPED_TRACE(row.domain);
        // The marker tells an untouched string from one set to empty; a lookup that cleared it
        // would fail.
        std::string path = "unchanged";
        domainToPath(row.domain, path);
        EXPECT_EQ(path, row.folder);
        path = "unchanged";
        domainToFixedFile(row.domain, path);
        EXPECT_EQ(path, row.certificate.empty() ? "unchanged" : row.certificate);
        path = "unchanged";
        domainToFixedFilePrivate(row.domain, path);
        EXPECT_EQ(path, row.key.empty() ? "unchanged" : row.key);
    }
    EXPECT_EQ(DOT1X_CLIENT_CERT_PATH, "/etc/ssl/certs/8021x/client.pem");
    EXPECT_EQ(SYSLOG_CLIENT_KEY_PATH, "/etc/ssl/certs/syslog/private/client_k.pem");
}

TEST(CertificatePaths, OnlyIdsThatStayInTheStoreAreAllowed) {
    // The last id has 64 characters, the longest allowed.
    for (const char* id : {"c1", "A", "device_cert-2.v1", ".hidden", "a.b.c",
                           "0123456789012345678901234567890123456789012345678901234567890123"})
        EXPECT_TRUE(validCertificateId(id)) << id;
    // The explicit length 3 keeps the zero byte; without it the string would end at "a", an
    // allowed id.
    for (const std::string& id :
         {std::string(), std::string(".."), std::string("../x"), std::string("a/b"),
          std::string("/etc/passwd"), std::string("x..y"), std::string("a b"), std::string("a\nb"),
          std::string("a\0b", 3), std::string("caf\xc3\xa9"), std::string("$(reboot)"),
          std::string(65, 'a')})
        EXPECT_FALSE(validCertificateId(id)) << id;
}

}  // namespace
