// The installed certificate plug-in, driven through the sink registry: the store's files
// read back from their real paths, certificates and keys made with the openssl command.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CertificatePaths.h"
#include "CertificateStoreFixtures.h"
#include "CommandRunner.h"
#include "ConfigConstants.h"
#include "ConfigDocument.h"
#include "DaemonStatus.h"
#include "IConfigSink.h"
#include "LogCapture.h"
#include "ParseJson.h"
#include "SinkHarness.h"
#include "SinkStatus.h"
#include "TestFiles.h"
#include "TestPki.h"
#include "ZqLogger.h"

namespace {

namespace fs = std::filesystem;
using zqtest::fileContent;
using zqtest::fileMode;
using zqtest::LogCapture;
using zqtest::parseJson;
using zqtest::SinkHarness;
using zqtest::TestPki;

const char* const kLogger = "CertificateConfigSink";

// The stored form: the body on one line.
std::string oneLine(const std::string& pem) {
    // The header line, the footer and the line feeds between them are taken apart here, so the
    // text must hold a header line and an "-----END". The result has three lines and no line feed
    // after the footer. That is how the sink stores a value, while its authority files add one
    // line feed to it.
    const size_t bodyStart = pem.find('\n') + 1;
    const size_t footer = pem.find("-----END");
    std::string body = pem.substr(bodyStart, footer - bodyStart);
    body.erase(std::remove(body.begin(), body.end(), '\n'), body.end());
    std::string tail = pem.substr(footer);
    tail.erase(tail.find_last_not_of('\n') + 1);
    return pem.substr(0, bodyStart) + body + "\n" + tail;
}

// The same PEM text with its body cut into lines of `width` characters, with blanks.
std::string rewrapped(const std::string& pem, size_t width) {
    // Joining the body first makes the cut independent of how the input was wrapped. A body ABCDE
    // with width 3 becomes "  ABC \n  DE \n", then an empty line and the footer. The last piece
    // may be shorter, since substr stops at the end of the body.
    const std::string stored = oneLine(pem);
    const size_t bodyStart = stored.find('\n') + 1;
    const size_t bodyEnd = stored.rfind('\n');
    const std::string body = stored.substr(bodyStart, bodyEnd - bodyStart);
    std::string text = stored.substr(0, bodyStart);
    for (size_t at = 0; at < body.size(); at += width)
        text += "  " + body.substr(at, width) + " \n";
    return text + "\n" + stored.substr(bodyEnd + 1) + "\n";
}

// Every file and link under the store folder, with its content or link target.
std::vector<std::string> storeListing() {
    std::vector<std::string> listing;
    // The walk does not follow links to folders. A folder is listed by its path alone, so an empty
    // listing also proves that no subfolder was left behind.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(CERTS_DIR)) {
        std::string line = entry.path().string();
        // The link test has to come first, because is_regular_file follows a link and would list
        // the target's text in place of the link itself.
        if (entry.is_symlink())
            line += " -> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            line += "\n" + fileContent(entry.path().string()).value_or("");
        listing.push_back(line);
    }
    // A directory walk has no fixed order, so two listings can be compared only once they are
    // sorted.
    std::sort(listing.begin(), listing.end());
    return listing;
}

class CertificateSink : public testing::Test {
protected:
    // Each test gets an empty store and newly made keys. The device certificate is signed by the
    // first authority, while "second" signs itself with a key of its own. Pairing one's
    // certificate with the other's key therefore gives a well-formed mismatch.
    void SetUp() override {
        emptyStore();

        caKey = pki.makeKey("ca.key");
        ca = pki.selfSigned("ca.pem", "ca.key", "/C=DE/O=Velmor/CN=Velmor Test CA", 365);
        otherCaKey = pki.makeKey("ca2.key");
        otherCa = pki.selfSigned("ca2.pem", "ca2.key", "/O=Other/CN=Other CA", 100);
        key = pki.makeKey("device.key");
        certificate =
            pki.issued("device.pem", "device.key", "/O=Velmor/CN=device-1", "ca.pem", "ca.key");
        secondKey = pki.makeKey("second.key");
        second = pki.selfSigned("second.pem", "second.key", "/CN=second", 20);
    }

    // An empty store, without a record of installed authorities, and a fresh sink.
    void emptyStore() {
        taskortest::emptyStoreFolder();
        restart();
    }
    // A fresh sink with empty stored data (the registry holds one sink at a time).
    void restart() {
        // The old harness must go first. With the assignment alone, make_unique would build the
        // new one while the old still exists, and two sinks would meet in the registry.
        sink.reset();
        sink = std::make_unique<SinkHarness>(
            "certificate", "libtaskor.so",
            parseJson(R"({"authorities": [], "certificates": []})"));
    }
    // Builds only what a sender supplies. Subject, issuer and dates are left out on purpose,
    // because the sink reads them from the certificate and adds them to the stored entry.
    Json::Value identity(const std::string& id, const std::string& domain,
                         const std::string& certificateValue, const std::string& keyValue) {
        Json::Value entry;
        entry["id"] = id;
        entry["domain"] = domain;
        entry["format"] = "PEM";
        entry["certificateValue"] = certificateValue;
        entry["keyValue"] = keyValue;
        return entry;
    }
    Json::Value authority(const std::string& id, const std::string& certificateValue) {
        return taskortest::authority(id, certificateValue);
    }
    // Sends a change with identities alone, which leaves the stored authorities as they are. A
    // list with entries is taken as the complete set: a stored identity it does not name is
    // dropped. Tests that want to keep one must send it again.
    int changeCertificates(std::initializer_list<Json::Value> entries) {
        Json::Value data;
        // The assignment returns the member inside data, so the reference fills data itself and
        // not a copy. Starting from an array also makes an empty call send [] and not null.
        Json::Value& list = data["certificates"] = Json::Value(Json::arrayValue);
        for (const Json::Value& entry : entries) list.append(entry);
        return sink->change(data);
    }
    // Unlike identities, authorities are merged: those not named in the change stay stored and in
    // the bundle, and one leaves by a blank certificateValue under its id.
    int changeAuthorities(std::initializer_list<Json::Value> entries) {
        Json::Value data;
        Json::Value& list = data["authorities"] = Json::Value(Json::arrayValue);
        for (const Json::Value& entry : entries) list.append(entry);
        return sink->change(data);
    }
    const Json::Value& storedCertificates() { return sink->stored()["certificates"]; }
    const Json::Value& storedAuthorities() { return sink->stored()["authorities"]; }

    // The hash link c_rehash makes for the certificate file `pkiName`.
    std::string hashLink(const std::string& pkiName) {
        // The suffix .0 stands for the first certificate with this hash. A subject hash of
        // 1a2b3c4d gives the link 1a2b3c4d.0 in the store folder. The test certificates differ in
        // subject, so they do not compete for the same number.
        return CERTS_DIR + pki.field(pkiName, "-hash") + ".0";
    }

    TestPki pki;
    std::unique_ptr<SinkHarness> sink;
    // These hold the PEM texts, for sending and for comparing with files. The file names given in
    // SetUp, such as device.pem, remain the way to ask pki for a hash, subject or date.
    std::string caKey, ca, otherCaKey, otherCa, key, certificate, secondKey, second;
};

// For this domain the id plays no part in the file names: the pair lands in the fixed client
// files, and the folder gets no file named after any-id. The id survives in the stored entry, next
// to the fields read from the certificate.
TEST_F(CertificateSink, ANewDot1xIdentityGoesToItsFixedFiles) {
    LogCapture log(kLogger);
    EXPECT_EQ(changeCertificates({identity("any-id", "DOT1xIdentity", certificate, key)}),
              UpdateStatus::Applied);

    // The file holds the text as openssl wrote it, with lines of 64 characters, while the stored
    // entry checked below has the same body on one line. Both forms come from a single change.
    EXPECT_EQ(fileContent(DOT1X_CLIENT_CERT_PATH), certificate);
    EXPECT_EQ(fileContent(DOT1X_CLIENT_KEY_PATH), key);
    EXPECT_EQ(fileMode(DOT1X_CLIENT_KEY_PATH), 0600);
    EXPECT_TRUE(fs::is_directory(DOT1X_PRIVATE_DIR));
    EXPECT_FALSE(fs::exists(DOT1X_CERTS_DIR + "any-id_c.pem"));

    ASSERT_EQ(storedCertificates().size(), 1u);
    const Json::Value& entry = storedCertificates()[0];
    EXPECT_EQ(entry["id"], "any-id");
    EXPECT_EQ(entry["certificateValue"], oneLine(certificate));
    EXPECT_EQ(entry["keyValue"], oneLine(key));
    EXPECT_EQ(entry["subject"], "/O=Velmor/CN=device-1");
    EXPECT_EQ(entry["issuer"], "/C=DE/O=Velmor/CN=Velmor Test CA");
    EXPECT_EQ(entry["beforeDate"], pki.field("device.pem", "-startdate"));
    EXPECT_EQ(entry["afterDate"], pki.field("device.pem", "-enddate"));
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_INFO, "Adding new certificate/key: any-id"));
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_INFO, "Adding new cert/key file successful: any-id"));
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_INFO, "Certificate/Key Management complete."));
    // The document on disk holds what the sink stored.
    EXPECT_EQ(fileContent(CURRENT_CONFIG_PATH), ConfigDocument::styledText(sink->document()));
}

TEST_F(CertificateSink, IdentitiesOfOtherDomainsAreFiledByIdInTheirFolder) {
    // The last row uses a domain the sink does not know. It is not refused but filed with the
    // general identities, the same fallback the path lookup gives.
    struct Row {
        const char* domain;
        std::string folder;
    };
    for (const Row& row :
         {Row{"VESKIdentity", VESK_CERTS_DIR}, Row{"OtherIdentity", OTHER_CERTS_DIR},
          Row{"SomethingElse", OTHER_CERTS_DIR}}) {
        SCOPED_TRACE(row.domain);
        // A fresh sink with an empty list makes each row an addition. Otherwise c1 would still be
        // stored under the previous row's domain and the row would test an update.
        restart();
        EXPECT_EQ(changeCertificates({identity("c1", row.domain, certificate, key)}),
                  UpdateStatus::Applied);
        EXPECT_EQ(fileContent(row.folder + "c1_c.pem"), certificate);
        EXPECT_EQ(fileContent(row.folder + "private/c1_k.pem"), key);
        EXPECT_EQ(fileMode(row.folder + "private/c1_k.pem"), 0600);
        EXPECT_EQ(storedCertificates().size(), 1u);
    }
}

TEST_F(CertificateSink, BodiesAreRewrappedAt64CharactersAndStoredOnOneLine) {
    // The widths lie above and below the 64 of the written file. Lines of 3 characters also cut
    // through base64's groups of four, so the sink has to join the whole body before decoding or
    // wrapping it again. The expected file text is the same for each width.
    for (const size_t width : {76u, 65u, 1000u, 3u}) {
        SCOPED_TRACE(width);
        restart();
        EXPECT_EQ(
            changeCertificates({identity("s1", "SyslogIdentity", rewrapped(certificate, width),
                                         rewrapped(key, width))}),
            UpdateStatus::Applied);
        EXPECT_EQ(fileContent(SYSLOG_CLIENT_CERT_PATH), certificate);
        EXPECT_EQ(fileContent(SYSLOG_CLIENT_KEY_PATH), key);
        ASSERT_EQ(storedCertificates().size(), 1u);
        EXPECT_EQ(storedCertificates()[0]["certificateValue"], oneLine(certificate));
        EXPECT_EQ(storedCertificates()[0]["keyValue"], oneLine(key));
    }
}

// A new id is refused when the stored list already has an identity of its domain. That counts as a
// completed change with an informative message, so the status stays Applied and only the stored
// list shows that d2 was not taken.
TEST_F(CertificateSink, ASecondIdentityOfADomainIsRefused) {
    ASSERT_EQ(changeCertificates({identity("d1", "DOT1xIdentity", certificate, key)}),
              UpdateStatus::Applied);
    LogCapture log(kLogger);
    EXPECT_EQ(changeCertificates(
                  {storedCertificates()[0], identity("d2", "DOT1xIdentity", second, secondKey)}),
              UpdateStatus::Applied);
    EXPECT_TRUE(LogCapture::contains(
        ZQ_LOG_INFO, "A certificate of this domain already exists. Did you mean update?"));
    ASSERT_EQ(storedCertificates().size(), 1u);
    EXPECT_EQ(storedCertificates()[0]["id"], "d1");
    EXPECT_EQ(fileContent(DOT1X_CLIENT_CERT_PATH), certificate);
}

// A known id makes the entry an update, so the rule of one identity per domain does not stop it.
// Certificate and key are replaced together, and the subject is read again from the new
// certificate.
TEST_F(CertificateSink, AnUpdateReplacesTheFilesOfItsId) {
    ASSERT_EQ(changeCertificates({identity("v1", "VESKIdentity", certificate, key)}),
              UpdateStatus::Applied);
    LogCapture log(kLogger);
    EXPECT_EQ(changeCertificates({identity("v1", "VESKIdentity", second, secondKey)}),
              UpdateStatus::Applied);
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_INFO, "Update cert/key file successful: v1"));
    EXPECT_EQ(fileContent(VESK_CERTS_DIR + "v1_c.pem"), second);
    EXPECT_EQ(fileContent(VESK_CERTS_DIR + "private/v1_k.pem"), secondKey);
    ASSERT_EQ(storedCertificates().size(), 1u);
    EXPECT_EQ(storedCertificates()[0]["subject"], "/CN=second");
}

// One blank value is enough to make the entry a deletion. Only the file of the blank value goes,
// yet the whole entry leaves the stored list, so the certificate file stays on disk with no stored
// identity behind it.
TEST_F(CertificateSink, AnEmptyKeyValueRemovesOnlyTheKeyFile) {
    ASSERT_EQ(changeCertificates({identity("v1", "VESKIdentity", certificate, key)}),
              UpdateStatus::Applied);
    LogCapture log(kLogger);
    // This is a copy, so blanking the key does not touch the sink's stored list. The certificate
    // value stays filled, which is what keeps its file.
    Json::Value blanked = storedCertificates()[0];
    blanked["keyValue"] = "";
    EXPECT_EQ(changeCertificates({blanked}), UpdateStatus::Applied);
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_WARN, "Deleting certificate/key: v1"));
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_INFO, "Delete cert/key file successful: v1"));
    EXPECT_EQ(fileContent(VESK_CERTS_DIR + "v1_c.pem"), certificate);
    EXPECT_FALSE(fs::exists(VESK_CERTS_DIR + "private/v1_k.pem"));
    EXPECT_EQ(storedCertificates(), Json::Value(Json::arrayValue));
}

// Leaving an identity out of a list that has entries removes it from the stored data only. Its
// files are deleted by a blank value or a reset, so v1 is still on disk after the list has become
// just o1.
TEST_F(CertificateSink, AStoredIdentityMissingFromTheChangeIsDroppedButItsFilesStay) {
    ASSERT_EQ(changeCertificates({identity("v1", "VESKIdentity", certificate, key)}),
              UpdateStatus::Applied);
    EXPECT_EQ(changeCertificates({identity("o1", "OtherIdentity", second, secondKey)}),
              UpdateStatus::Applied);
    ASSERT_EQ(storedCertificates().size(), 1u);
    EXPECT_EQ(storedCertificates()[0]["id"], "o1");
    EXPECT_EQ(fileContent(VESK_CERTS_DIR + "v1_c.pem"), certificate);
    EXPECT_EQ(fileContent(OTHER_CERTS_DIR + "o1_c.pem"), second);
}

// Whether a domain is taken is judged by the list stored before the change. While d2 is looked at,
// d1 still counts although the same change blanks it. The first change therefore removes d1 and
// refuses d2, leaving nothing stored; the second finds the domain free and adds d2.
TEST_F(CertificateSink, BlankingAndReplacingADomainInOneChangeTakesTwoChanges) {
    ASSERT_EQ(changeCertificates({identity("d1", "DOT1xIdentity", certificate, key)}),
              UpdateStatus::Applied);
    LogCapture log(kLogger);
    EXPECT_EQ(changeCertificates({identity("d1", "DOT1xIdentity", "", ""),
                                  identity("d2", "DOT1xIdentity", second, secondKey)}),
              UpdateStatus::Applied);
    EXPECT_TRUE(LogCapture::contains(
        ZQ_LOG_INFO, "A certificate of this domain already exists. Did you mean update?"));
    EXPECT_FALSE(fs::exists(DOT1X_CLIENT_CERT_PATH));
    EXPECT_FALSE(fs::exists(DOT1X_CLIENT_KEY_PATH));
    EXPECT_EQ(storedCertificates(), Json::Value(Json::arrayValue));

    EXPECT_EQ(changeCertificates({identity("d2", "DOT1xIdentity", second, secondKey)}),
              UpdateStatus::Applied);
    EXPECT_EQ(fileContent(DOT1X_CLIENT_CERT_PATH), second);
    ASSERT_EQ(storedCertificates().size(), 1u);
    EXPECT_EQ(storedCertificates()[0]["id"], "d2");
}

// With nothing stored beforehand neither entry finds its domain taken, since entries of one change
// are not compared with each other. Both are stored, but they share the fixed files and are
// written in list order, so the files end up holding d2's pair.
TEST_F(CertificateSink, TwoNewIdentitiesOfOneEmptyDomainAreBothAdded) {
    EXPECT_EQ(changeCertificates({identity("d1", "DOT1xIdentity", certificate, key),
                                  identity("d2", "DOT1xIdentity", second, secondKey)}),
              UpdateStatus::Applied);
    ASSERT_EQ(storedCertificates().size(), 2u);
    EXPECT_EQ(storedCertificates()[0]["id"], "d1");
    EXPECT_EQ(storedCertificates()[1]["id"], "d2");
    EXPECT_EQ(fileContent(DOT1X_CLIENT_CERT_PATH), second);
    EXPECT_EQ(fileContent(DOT1X_CLIENT_KEY_PATH), secondKey);
}

TEST_F(CertificateSink, RefusedNewIdentitiesWriteNothing) {
    std::string damaged = certificate;
    // Changes the 30th character of the body. An A becomes B and anything else becomes A, so the
    // text surely differs but is still valid base64 inside an intact frame. Only parsing the
    // decoded certificate can then reject it.
    damaged[damaged.find('\n') + 30] = damaged[damaged.find('\n') + 30] == 'A' ? 'B' : 'A';
    // One refused addition each, with the error messages that all have to be logged for it.
    struct Case {
        const char* name;
        Json::Value entry;
        std::vector<std::string> errors;
    };
    // The rows go one step further each time: the frame, the content of the frame, the certificate
    // itself, then the key. A private key in the certificate's place has a frame, but with the
    // wrong label. The encrypted key belongs to this very certificate and is still refused, as the
    // sink cannot match it without a passphrase.
    const Case cases[] = {
        {"no PEM frame",
         identity("n1", "VESKIdentity", "MIIBtzCCAV2gAwIBAgIU", key),
         {"Incorrect syntax for this type of certificate"}},
        {"empty body",
         identity("n1", "VESKIdentity", "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----",
                  key),
         {"Cert is Empty", "Unable to extract certificate"}},
        {"a key where the certificate belongs",
         identity("n1", "VESKIdentity", key, key),
         {"Incorrect syntax for this type of certificate"}},
        {"a body that is no certificate",
         identity("n1", "VESKIdentity", damaged, key),
         {"Certificate does not parse: n1"}},
        {"the key of another certificate",
         identity("n1", "VESKIdentity", certificate, secondKey),
         {"Key is not the private key of the certificate: n1"}},
        {"an encrypted key",
         identity("n1", "VESKIdentity", certificate, pki.encryptedKey("enc.key", "device.key")),
         {"Key is not the private key of the certificate: n1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log(kLogger);
        // A refused entry gives PartlyApplied even when it is the only one in the change. Entries
        // that are merely skipped give Applied.
        EXPECT_EQ(changeCertificates({c.entry}), UpdateStatus::PartlyApplied);
        for (const std::string& error : c.errors)
            EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR, error)) << error;
        EXPECT_TRUE(LogCapture::contains(ZQ_LOG_INFO, "Adding new cert/key file error! n1"));
        EXPECT_EQ(storedCertificates(), Json::Value(Json::arrayValue));
        // The sink is not restarted between cases, so each refusal must also leave an empty store
        // for the next one.
        EXPECT_EQ(storeListing(), std::vector<std::string>{});
    }
}

// The three updates fail in different ways: a good certificate with the old key, a framed body
// that is no certificate, and a good certificate with text that is no key. The pair is checked as
// a whole before the old one is given up, so not even the valid half may reach the files or the
// stored entry.
TEST_F(CertificateSink, ARefusedUpdateLeavesTheFilesAndTheStoredEntryAsTheyWere) {
    ASSERT_EQ(changeCertificates({identity("s1", "SyslogIdentity", certificate, key)}),
              UpdateStatus::Applied);
    // Taken by value, so that the later comparison is with the state before the updates and not
    // with the sink's current list.
    const Json::Value before = storedCertificates();
    const std::vector<std::string> files = storeListing();
    for (const Json::Value& update :
         {identity("s1", "SyslogIdentity", second, key),
          identity("s1", "SyslogIdentity",
                   "-----BEGIN CERTIFICATE-----\nQUJD\n-----END CERTIFICATE-----", key),
          identity("s1", "SyslogIdentity", second, "no key")}) {
        LogCapture log(kLogger);
        EXPECT_EQ(changeCertificates({update}), UpdateStatus::PartlyApplied);
        EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR, "Update cert/key file error! s1"));
        EXPECT_EQ(storedCertificates(), before);
        EXPECT_EQ(storeListing(), files);
    }
}

TEST_F(CertificateSink, AKeyThatCannotBeWrittenLeavesTheOldPairInPlace) {
    ASSERT_EQ(changeCertificates({identity("v1", "VESKIdentity", certificate, key)}),
              UpdateStatus::Applied);
    const Json::Value before = storedCertificates();
    // The tests build this path from the id: the domain's folder, then private/, then v1 with
    // _k.pem.
    const std::string keyPath = VESK_CERTS_DIR + "private/v1_k.pem";
    // A folder in the key file's place makes the key write fail after the certificate's.
    fs::remove(keyPath);
    fs::create_directory(keyPath);
    LogCapture log(kLogger);
    EXPECT_EQ(changeCertificates({identity("v1", "VESKIdentity", second, secondKey)}),
              UpdateStatus::PartlyApplied);
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR, "Could not open/create id-certs key file"));
    // The certificate was written before the key failed, so finding the old text here shows that
    // the sink put it back. A new certificate beside an old key would be a pair that no longer
    // fits together.
    EXPECT_EQ(fileContent(VESK_CERTS_DIR + "v1_c.pem"), certificate);
    EXPECT_EQ(storedCertificates(), before);
    fs::remove(keyPath);

    // A new identity whose key cannot be written leaves no certificate behind.
    const std::string newKeyPath = OTHER_CERTS_DIR + "private/o1_k.pem";
    // create_directories also makes the private folder above it, as no identity of this domain has
    // been installed in this test yet.
    fs::create_directories(newKeyPath);
    // v1 is listed again because the list replaces the stored one. Its key file was removed above,
    // and this entry also writes it anew, so only o1 fails.
    EXPECT_EQ(changeCertificates({identity("v1", "VESKIdentity", certificate, key),
                                  identity("o1", "OtherIdentity", second, secondKey)}),
              UpdateStatus::PartlyApplied);
    EXPECT_FALSE(fs::exists(OTHER_CERTS_DIR + "o1_c.pem"));
    fs::remove(newKeyPath);
}

// Both entries are skipped with an informative message and not refused, so the change counts as
// Applied. For n2 the blank key cannot mean a deletion, as no such id is stored; it only means
// there is no complete pair to add.
TEST_F(CertificateSink, EntriesInOtherFormatsOrWithoutValuesAreNotAdded) {
    Json::Value der = identity("n1", "VESKIdentity", certificate, key);
    der["format"] = "DER";
    LogCapture log(kLogger);
    EXPECT_EQ(changeCertificates({der, identity("n2", "OtherIdentity", certificate, "")}),
              UpdateStatus::Applied);
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_INFO, "Adding new cert/key, unsupported format n1"));
    EXPECT_TRUE(
        LogCapture::contains(ZQ_LOG_INFO, "Adding new cert/key, with empty actual values: n2"));
    EXPECT_EQ(storedCertificates(), Json::Value(Json::arrayValue));
    EXPECT_EQ(storeListing(), std::vector<std::string>{});
}

TEST_F(CertificateSink, IdsThatCouldLeaveTheStoreAreRefusedByTheSchema) {
    const Json::Value before = sink->stored();
    // The ids cover steps up the tree, a slash, an empty name, a double dot inside a name, a
    // blank, and 65 characters where 64 is the limit. Each is tried in both lists, because the
    // same rule guards identity and authority file names.
    for (const std::string& id :
         {std::string("../../tmp/x"), std::string(".."), std::string("a/b"), std::string(""),
          std::string(65, 'a'), std::string("a..b"), std::string("x y")}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(changeCertificates({identity(id, "VESKIdentity", certificate, key)}),
                  UpdateStatus::PartlyApplied);
        EXPECT_EQ(changeAuthorities({authority(id, ca)}), UpdateStatus::PartlyApplied);
        // The comparison covers the complete stored data, so a refusal by the schema must leave
        // both lists alone.
        EXPECT_EQ(sink->stored(), before);
    }
    EXPECT_EQ(storeListing(), std::vector<std::string>{});
}

// Every row breaks one bound of the schema and is otherwise an ordinary change. The rows show
// limits of 64 authorities, 16 identities, 16384 characters for a certificate, 64 for a domain and
// 1024 for a member the sink does not know.
TEST_F(CertificateSink, ListsAndTextsPastTheirBoundsAreRefusedByTheSchema) {
    const Json::Value before = sink->stored();
    Json::Value controlledKey = authority("ca", ca);
    controlledKey["keyValue"] = std::string(20000, '\x01');
    Json::Value tooLong = authority("ca", ca);
    // Fills the text up to exactly 16385 characters: a certificate of 700 characters gets 15685
    // line feeds. Line feeds are allowed in this member, so the length alone is what gets it
    // refused.
    tooLong["certificateValue"] = ca + std::string(16385 - ca.size(), '\n');
    Json::Value longDomain = authority("ca", ca);
    longDomain["domain"] = std::string(65, 'D');
    Json::Value longExtra = authority("ca", ca);
    longExtra["note"] = std::string(1025, 'n');
    Json::Value numberExtra = authority("ca", ca);
    numberExtra["note"] = 5;
    Json::Value controlledSubject = authority("ca", ca);
    controlledSubject["subject"] = "/CN=a\nb";
    Json::Value manyAuthorities;
    for (int i = 0; i < 65; ++i)
        manyAuthorities["authorities"].append(authority("ca" + std::to_string(i), ca));
    Json::Value manyIdentities;
    // Each identity has its own id and domain, so nothing but the count of 17 can be the reason
    // for the refusal.
    for (int i = 0; i < 17; ++i)
        manyIdentities["certificates"].append(
            identity("id" + std::to_string(i), "OtherIdentity" + std::to_string(i), certificate,
                     key));
    // A row holds a complete change. The two long lists already are one; the single authorities
    // and identities below are first wrapped in a list.
    std::vector<std::pair<std::string, Json::Value>> rows = {
        {"65 authorities", manyAuthorities}, {"17 identities", manyIdentities}};
    for (const auto& entry :
         std::vector<std::pair<std::string, Json::Value>>{
             {"control characters in a key", controlledKey},
             {"a certificate of 16385 characters", tooLong},
             {"a long domain", longDomain},
             {"a long other member", longExtra},
             {"an other member that is no text", numberExtra},
             {"a line feed in a subject", controlledSubject}}) {
        Json::Value data;
        data["authorities"].append(entry.second);
        rows.push_back({entry.first, data});
    }
    // Samples from both ends of the control characters, with the tab and the delete character. One
    // at the very end of a key is enough. Line feed and carriage return are not among them, since
    // PEM text may contain both.
    for (const char* bad : {"\x01", "\t", "\x1f", "\x7f"}) {
        Json::Value data;
        data["certificates"].append(
            identity("v1", "VESKIdentity", certificate, key + std::string(bad)));
        // The character cannot be printed, so the trace names it by number: \x1f appears as 31 and
        // \x7f as 127.
        rows.push_back({std::string("a key holding ") + std::to_string(bad[0] & 0xff), data});
    }
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first);
        EXPECT_EQ(sink->change(row.second), UpdateStatus::PartlyApplied);
        EXPECT_EQ(sink->stored(), before);
    }
    EXPECT_EQ(storeListing(), std::vector<std::string>{});
    // The bounds stay far from what is real: a certificate with a line feed at each end,
    // written with carriage returns, passes.
    Json::Value crlf = authority("ca", ca);
    std::string text = ca;
    // After a replacement the line feed sits at at + 1, so the search goes on at at + 2. Starting
    // one earlier would find the same line feed again and never end.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
        text.replace(at, 1, "\r\n");
    crlf["certificateValue"] = "\n" + text;
    Json::Value data;
    data["authorities"].append(crlf);
    // The sink's own check is asked directly, and 0 means that it accepts the text.
    EXPECT_EQ(sink->direct()->validateConfig(data.toStyledString().c_str()), 0);
}

// The schema limits the length of one change, which small changes in a row would get round. The
// sink therefore also counts what the store would hold afterwards: 64 stored and 1 new make 65,
// and the whole change is refused before a file is written.
TEST_F(CertificateSink, TheStoreKeepsAtMost64AuthoritiesOverManyChanges) {
    Json::Value stored = parseJson(R"({"authorities": [], "certificates": []})");
    for (int i = 0; i < 64; ++i) {
        // The entries use the stored one-line form because they are handed to the sink as its
        // stored data, not sent as a change. So the limit is reached without 64 installations, and
        // the store folder is still empty.
        Json::Value entry = authority("a" + std::to_string(i), oneLine(ca));
        stored["authorities"].append(entry);
    }
    sink.reset();
    sink = std::make_unique<SinkHarness>("certificate", "libtaskor.so", stored);
    LogCapture log(kLogger);
    EXPECT_EQ(changeAuthorities({authority("one-more", otherCa)}), UpdateStatus::PartlyApplied);
    EXPECT_TRUE(LogCapture::contains(
        ZQ_LOG_ERROR, "Refusing the authorities: the store would hold 65, more than 64"));
    EXPECT_EQ(sink->stored(), stored);
    EXPECT_EQ(storeListing(), std::vector<std::string>{});
    // One in for one out is taken.
    EXPECT_EQ(changeAuthorities({authority("a0", ""), authority("one-more", otherCa)}),
              UpdateStatus::Applied);
    EXPECT_EQ(storedAuthorities().size(), 64u);
    EXPECT_EQ(storedAuthorities()[63]["id"], "one-more");
}

TEST_F(CertificateSink, TheSinkRefusesSuchIdsItselfWhenTheSchemaLetsThemThrough) {
    // Calls the sink without the harness's change path, where the schema would have stopped these
    // ids first. The sink has to hold the rule by itself as well.
    const std::unique_ptr<IConfigSink> direct = sink->direct();
    Json::Value stored = parseJson(R"({"authorities": [], "certificates": []})");
    for (const std::string& id : {std::string("../../../tmp/escape"), std::string(".."),
                                  std::string("a/b"), std::string(65, 'a')}) {
        SCOPED_TRACE(id);
        LogCapture log(kLogger);
        Json::Value change;
        change["certificates"].append(identity(id, "VESKIdentity", certificate, key));
        change["authorities"].append(authority(id, ca));
        // The stored data is passed in for the sink to update. As both entries are refused, the
        // result is Failed and not a partial success, and the data must come back with two empty
        // lists.
        EXPECT_EQ(direct->processConfig(change, stored), SinkStatus::Failed);
        EXPECT_TRUE(
            LogCapture::contains(ZQ_LOG_ERROR, "Certificate id not allowed; nothing written"));
        EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR,
                                         "Could not create/update hash-to-be ca certificate file"));
        EXPECT_EQ(stored, parseJson(R"({"authorities": [], "certificates": []})"));
    }
    // An authority's file is its id with .pem added. From /etc/ssl/certs three steps up lead to
    // the root folder, so this is where the first id would have put its file.
    EXPECT_FALSE(fs::exists("/tmp/escape.pem"));
    EXPECT_EQ(storeListing(), std::vector<std::string>{});
}

TEST_F(CertificateSink, AuthoritiesGetAFileEachHashLinksAndTheBundle) {
    LogCapture log(kLogger);
    EXPECT_EQ(
        changeAuthorities({authority("root", rewrapped(ca, 50)), authority("other", otherCa)}),
        UpdateStatus::Applied);
    // An authority's own file keeps the stored form, body on one line and one line feed at the
    // end, whatever wrapping was sent. The bundle has the same certificates wrapped at 64
    // characters, in list order.
    EXPECT_EQ(fileContent(CERTS_PATH + "root.pem"), oneLine(ca) + "\n");
    EXPECT_EQ(fileContent(CERTS_PATH + "other.pem"), oneLine(otherCa) + "\n");
    EXPECT_EQ(fileContent(CA_BUNDLE_PATH), ca + otherCa);
    // c_rehash links each hash to the first file (in name order) whose first certificate
    // has it: the bundle for the first authority, the authority's own file otherwise.
    EXPECT_EQ(fs::read_symlink(hashLink("ca.pem")), "ca-certificates.crt");
    // The second authority is not the first certificate in the bundle, so the bundle cannot claim
    // its hash and the link goes to its own file.
    EXPECT_EQ(fs::read_symlink(hashLink("ca2.pem")), "other.pem");
    // Reading the subject through the link shows that openssl can open the certificate by its hash
    // name, which is how it looks up an authority in a folder.
    EXPECT_EQ(pki.field(hashLink("ca.pem"), "-subject"), "/C=DE/O=Velmor/CN=Velmor Test CA");
    EXPECT_EQ(pki.field(hashLink("ca2.pem"), "-subject"), "/O=Other/CN=Other CA");

    ASSERT_EQ(storedAuthorities().size(), 2u);
    EXPECT_EQ(storedAuthorities()[0]["id"], "root");
    EXPECT_EQ(storedAuthorities()[0]["certificateValue"], oneLine(ca));
    EXPECT_EQ(storedAuthorities()[0]["subject"], "/C=DE/O=Velmor/CN=Velmor Test CA");
    EXPECT_EQ(storedAuthorities()[0]["issuer"], "/C=DE/O=Velmor/CN=Velmor Test CA");
    EXPECT_EQ(storedAuthorities()[1]["afterDate"], pki.field("ca2.pem", "-enddate"));
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_INFO, "Certificate Authority has been added: root"));
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_INFO, "Authorities done."));
}

// The bundle is rebuilt on each accepted change: first the stored authorities in their order, then
// the new ones. The one not named in the change stays trusted, and order in the bundle matches
// order in the stored list.
TEST_F(CertificateSink, ANewAuthorityComesAfterTheStoredOnes) {
    ASSERT_EQ(changeAuthorities({authority("other", otherCa)}), UpdateStatus::Applied);
    LogCapture log(kLogger);
    EXPECT_EQ(changeAuthorities({authority("root", ca)}), UpdateStatus::Applied);
    EXPECT_TRUE(LogCapture::contains(
        ZQ_LOG_INFO, "Writing existing authorities back to ca-certificates file: other"));
    EXPECT_EQ(fileContent(CA_BUNDLE_PATH), otherCa + ca);
    ASSERT_EQ(storedAuthorities().size(), 2u);
    EXPECT_EQ(storedAuthorities()[0]["id"], "other");
    EXPECT_EQ(storedAuthorities()[1]["id"], "root");
    EXPECT_TRUE(fs::is_symlink(hashLink("ca.pem")));
    EXPECT_TRUE(fs::is_symlink(hashLink("ca2.pem")));
}

TEST_F(CertificateSink, BlankingTheOnlyAuthorityRemovesItsFileAndTheBundle) {
    ASSERT_EQ(changeAuthorities({authority("root", ca)}), UpdateStatus::Applied);
    // Makes sure there was a link, so that its absence later proves something. is_symlink looks at
    // the link itself; exists would follow it and also report false for a link left dangling.
    ASSERT_TRUE(fs::is_symlink(hashLink("ca.pem")));
    LogCapture log(kLogger);
    // With the last authority gone there is nothing to bundle, so the bundle is deleted and not
    // left as an empty file. The links are rebuilt after that.
    EXPECT_EQ(changeAuthorities({authority("root", "")}), UpdateStatus::Applied);
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_INFO, "Delete ca-certificate root successful"));
    EXPECT_TRUE(LogCapture::contains(
        ZQ_LOG_WARN, "No certificate authorities to install. Deleting ca-certificates file."));
    EXPECT_FALSE(fs::exists(CERTS_PATH + "root.pem"));
    EXPECT_FALSE(fs::exists(CA_BUNDLE_PATH));
    // The rehash ran: the link of the removed file is gone.
    EXPECT_FALSE(fs::is_symlink(hashLink("ca.pem")));
    EXPECT_EQ(storedAuthorities(), Json::Value(Json::arrayValue));
}

// One entry fails as an update and one as an addition, since a private key is no certificate.
// Neither may cost the store anything: root keeps its earlier certificate, other is untouched, and
// the two cases log different messages.
TEST_F(CertificateSink, ARefusedAuthorityUpdateKeepsTheTrustedOne) {
    ASSERT_EQ(changeAuthorities({authority("root", ca), authority("other", otherCa)}),
              UpdateStatus::Applied);
    const Json::Value before = storedAuthorities();
    const std::vector<std::string> files = storeListing();
    LogCapture log(kLogger);
    EXPECT_EQ(changeAuthorities({authority("root",
                                           "-----BEGIN CERTIFICATE-----\nQUJD\n-----END "
                                           "CERTIFICATE-----"),
                                 authority("new", key)}),
              UpdateStatus::PartlyApplied);
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_DEBUG, "Did not write authority to file or json."));
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_DEBUG, "Did not write new authority to file or json."));
    EXPECT_EQ(storedAuthorities(), before);
    EXPECT_EQ(storeListing(), files);
}

// The authority files are changed before the bundle, so a failing bundle means undoing them. Each
// row must end with exactly the files and entries it began with: an added file gone, an updated
// one with its old text, a blanked one back again.
TEST_F(CertificateSink, ABundleThatCannotBeWrittenLeavesTheStoreAsItWas) {
    ASSERT_EQ(changeAuthorities({authority("root", ca), authority("other", otherCa)}),
              UpdateStatus::Applied);
    const Json::Value before = storedAuthorities();
    // A folder under the bundle's name: the bundle cannot be replaced.
    fs::remove(CA_BUNDLE_PATH);
    fs::create_directory(CA_BUNDLE_PATH);
    // The file keeps the folder from being empty, so neither renaming over it nor a plain remove
    // can clear the name.
    zqtest::writeFile(CA_BUNDLE_PATH + "/in-the-way", "");
    const std::vector<std::string> files = storeListing();
    // Blanking root still needs a bundle because other remains, so that row reaches the failing
    // step too. The last row mixes all three kinds of change and so has to undo them together. The
    // rows share one store, and each relies on the one before having been undone completely.
    const std::vector<std::pair<const char*, std::vector<Json::Value>>> rows = {
        {"added", {authority("added", second)}},
        {"updated", {authority("root", second)}},
        {"blanked", {authority("root", "")}},
        {"updated, blanked and added",
         {authority("root", second), authority("other", ""), authority("added", second)}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first);
        LogCapture log(kLogger);
        Json::Value data;
        for (const Json::Value& entry : row.second) data["authorities"].append(entry);
        EXPECT_EQ(sink->change(data), UpdateStatus::PartlyApplied);
        EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR, "Unable to open CA_CERTS_FILE"));
        EXPECT_EQ(storedAuthorities(), before);
        EXPECT_EQ(storeListing(), files);
    }
    // The next change that is accepted trusts nothing the refused ones brought.
    fs::remove_all(CA_BUNDLE_PATH);
    // root is sent unchanged just to have the bundle written. It then holds root and the stored
    // other, with no trace of the certificate that the refused rows tried to bring in.
    EXPECT_EQ(changeAuthorities({authority("root", ca)}), UpdateStatus::Applied);
    EXPECT_EQ(fileContent(CA_BUNDLE_PATH), ca + otherCa);
    EXPECT_FALSE(fs::exists(CERTS_PATH + "added.pem"));
    EXPECT_FALSE(fs::exists(hashLink("second.pem")));
    EXPECT_EQ(storedAuthorities(), before);
}

// An empty list means nothing to do, not remove everything. This matters most for identities: a
// list with entries drops the stored ones it does not name, but [] leaves v1 alone.
TEST_F(CertificateSink, EmptyListsChangeNothing) {
    ASSERT_EQ(changeAuthorities({authority("root", ca)}), UpdateStatus::Applied);
    ASSERT_EQ(changeCertificates({identity("v1", "VESKIdentity", certificate, key)}),
              UpdateStatus::Applied);
    const Json::Value before = sink->stored();
    const std::vector<std::string> files = storeListing();
    LogCapture log(kLogger);
    EXPECT_EQ(sink->change(parseJson(R"({"authorities": [], "certificates": []})")),
              UpdateStatus::Applied);
    EXPECT_TRUE(LogCapture::contains(
        ZQ_LOG_DEBUG, "Authorities must be an array of at least 1 CA. Nothing to do."));
    EXPECT_EQ(sink->stored(), before);
    EXPECT_EQ(storeListing(), files);
}

TEST_F(CertificateSink, TheStoredDataRebuildsTheWholeStore) {
    ASSERT_EQ(changeAuthorities({authority("root", ca), authority("other", otherCa)}),
              UpdateStatus::Applied);
    ASSERT_EQ(changeCertificates({identity("d1", "DOT1xIdentity", certificate, key),
                                  identity("v1", "VESKIdentity", second, secondKey)}),
              UpdateStatus::Applied);
    // Copied before the reset, because it is sent back afterwards as the change that has to
    // restore everything.
    const Json::Value stored = sink->stored();
    const std::vector<std::string> files = storeListing();
    // The reset empties the store folder but leaves the folder itself, which the next lines check.
    EXPECT_EQ(sink->reset(), RegistryStatus::Done);
    EXPECT_EQ(storeListing(), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_directory(CERTS_DIR));

    // What the daemon's start-up push does: the stored data as the change.
    EXPECT_EQ(sink->change(stored), UpdateStatus::Applied);
    // Applying the stored data gives the same stored data and, file by file, the same store. The
    // one-line bodies wrap back to the original text, so repeating this at each start changes
    // nothing.
    EXPECT_EQ(sink->stored(), stored);
    EXPECT_EQ(storeListing(), files);
}

// The sink's record of installed authorities, one id a line.
std::string recorded() {
    // The marker sets an absent record apart from an empty one, which would read as an empty
    // string.
    return fileContent(INSTALLED_AUTHORITIES_PATH).value_or("<none>");
}

// An authority can be on disk and in the record but not in the stored list, when the sink stops
// between installing it and having its list stored. Any pass must then remove its file, its link
// and its place in the bundle, even one that does not mention authorities.
TEST_F(CertificateSink, EveryPassRemovesAnAuthorityInstalledButNeverStored) {
    struct Pass {
        const char* name;
        Json::Value data;  ///< null: the stored data, as the daemon's start-up pass sends it
        int status;
    };
    // The rows include changes that name no authority at all. The last one blanks an id that is
    // not stored, which is accepted here, where the record names it; the next test shows it
    // refused where no record does.
    const std::vector<Pass> passes = {
        {"the start-up pass of the stored data", Json::Value(), UpdateStatus::Applied},
        {"an empty list", parseJson(R"({"authorities": []})"), UpdateStatus::Applied},
        {"a change of the identities alone", parseJson(R"({"certificates": []})"),
         UpdateStatus::Applied},
        {"a blank value for the authority never stored",
         parseJson(R"({"authorities": [{"id": "cut", "domain": "CertificateAuthority",
                       "format": "PEM", "certificateValue": ""}]})"),
         UpdateStatus::Applied},
    };
    for (const Pass& pass : passes) {
        SCOPED_TRACE(pass.name);
        // Each pass needs a store of its own, as the one before has already cleaned up the
        // leftover authority.
        emptyStore();
        // The system's own certificate lies in the store beside the sink's files.
        zqtest::writeFile(CERTS_DIR + "system-ca.pem", second);
        ASSERT_EQ(changeAuthorities({authority("root", ca)}), UpdateStatus::Applied);
        const Json::Value stored = sink->stored();
        // An add whose list the daemon never stored: the sink starts again from the data
        // stored before it.
        ASSERT_EQ(changeAuthorities({authority("cut", otherCa)}), UpdateStatus::Applied);
        ASSERT_TRUE(fs::is_symlink(hashLink("ca2.pem")));
        sink.reset();
        // The new sink is given the list from before the second addition, while the files and the
        // record of that addition are still in the store. Only the two together show that cut does
        // not belong.
        sink = std::make_unique<SinkHarness>("certificate", "libtaskor.so", stored);

        EXPECT_EQ(sink->change(pass.data.isNull() ? stored : pass.data), pass.status);
        EXPECT_FALSE(fs::exists(CERTS_PATH + "cut.pem"));
        EXPECT_FALSE(fs::is_symlink(hashLink("ca2.pem")));
        EXPECT_EQ(fileContent(CA_BUNDLE_PATH), ca);
        EXPECT_EQ(recorded(), "root\n");
        EXPECT_EQ(sink->stored(), stored);
        EXPECT_TRUE(fs::is_symlink(hashLink("ca.pem")));
        EXPECT_EQ(fileContent(CERTS_DIR + "system-ca.pem"), second);
        // The system's certificate is in neither the list nor the record, so it is kept, and
        // rebuilding the links gives it one as well.
        EXPECT_TRUE(fs::is_symlink(hashLink("second.pem")));
    }
}

TEST_F(CertificateSink, AStoreWithoutARecordKeepsEveryFileItCannotTellAsItsOwn) {
    // An install from before the record: the stored authority's file holds what the sink
    // wrote for it, and is taken as the sink's; a file of the same name holding anything
    // else is another owner's, and an unlisted file is left alone.
    struct Case {
        const char* name;
        bool fileAsWritten;
    };
    // In the first case the file matches the stored authority, so root stays and the pass is
    // Applied. In the second it holds another certificate under the same name: the file is kept,
    // but root is refused and leaves the stored list.
    for (const Case c : {Case{"as the sink wrote it", true}, Case{"another text", false}}) {
        SCOPED_TRACE(c.name);
        emptyStore();
        ASSERT_EQ(changeAuthorities({authority("root", ca)}), UpdateStatus::Applied);
        EXPECT_EQ(recorded(), "root\n");
        fs::remove(INSTALLED_AUTHORITIES_PATH);
        if (!c.fileAsWritten) zqtest::writeFile(CERTS_PATH + "root.pem", second);
        // Read before the passes, so the same check serves both cases: whatever the file held, no
        // pass may rewrite it.
        const std::optional<std::string> rootFile = fileContent(CERTS_PATH + "root.pem");
        zqtest::writeFile(CERTS_PATH + "unknown.pem", second);
        EXPECT_EQ(sink->change(parseJson(R"({"authorities": []})")), UpdateStatus::Applied);
        EXPECT_EQ(sink->change(sink->stored()),
                  c.fileAsWritten ? UpdateStatus::Applied : UpdateStatus::PartlyApplied);
        EXPECT_EQ(fileContent(CERTS_PATH + "unknown.pem"), second);
        EXPECT_EQ(fileContent(CERTS_PATH + "root.pem"), rootFile);
        EXPECT_EQ(storedAuthorities().size(), c.fileAsWritten ? 1u : 0u);
        // The next authority added is recorded, with the one taken as the sink's, before
        // its file is written.
        EXPECT_EQ(changeAuthorities({authority("other", otherCa)}), UpdateStatus::Applied);
        EXPECT_EQ(recorded(), c.fileAsWritten ? "other\nroot\n" : "other\n");
        // Only what the record names is ever removed (a blank value for an id never stored
        // is refused, as ever).
        EXPECT_EQ(changeAuthorities({authority("root", ""), authority("other", "")}),
                  c.fileAsWritten ? UpdateStatus::Applied : UpdateStatus::PartlyApplied);
        // The two cases end opposite: root.pem is deleted when the sink took it as its own and
        // stays when another owner wrote it. unknown.pem stays in both.
        EXPECT_EQ(fs::exists(CERTS_PATH + "root.pem"), !c.fileAsWritten);
        EXPECT_FALSE(fs::exists(CERTS_PATH + "other.pem"));
        EXPECT_EQ(fileContent(CERTS_PATH + "unknown.pem"), second);
    }
}

// The record comes before the file. If it cannot be read, the authority is not installed at all,
// since a file without a record could later not be recognised as the sink's and would never be
// removed.
TEST_F(CertificateSink, AnAuthorityThatCannotBeRecordedIsNotInstalled) {
    ASSERT_EQ(changeAuthorities({authority("root", ca)}), UpdateStatus::Applied);
    const Json::Value before = sink->stored();
    fs::remove(INSTALLED_AUTHORITIES_PATH);
    // A folder with something in it now has the record's name, so opening it works but reading
    // fails with "Is a directory".
    fs::create_directories(INSTALLED_AUTHORITIES_PATH + "/in-the-way");
    LogCapture log(kLogger);
    EXPECT_EQ(changeAuthorities({authority("other", otherCa)}), UpdateStatus::PartlyApplied);
    EXPECT_TRUE(LogCapture::contains(ZQ_LOG_ERROR, "Cannot read the record of installed "
                                                   "authorities " + INSTALLED_AUTHORITIES_PATH +
                                                       ": Is a directory"));
    EXPECT_FALSE(fs::exists(CERTS_PATH + "other.pem"));
    EXPECT_EQ(sink->stored(), before);
    fs::remove_all(INSTALLED_AUTHORITIES_PATH);
}

// A certificate of the system in the store, as a file of its own and as the distribution
// links one from /usr/share/ca-certificates.
class SystemCertificates {
public:
    SystemCertificates(const std::string& fileText, const std::string& linkedText)
        : _fileText(fileText), _linkedText(linkedText) {
        // Both names are taken before the sink's first change, one by a plain file and one by a
        // link whose target is outside the store.
        zqtest::writeFile(CERTS_PATH + "system-ca.pem", fileText);
        zqtest::writeFileCreatingFolders(kLinkedTarget, linkedText);
        fs::create_symlink(kLinkedTarget, CERTS_PATH + "linked-ca.pem");
    }
    // The target is outside the store, so emptying the store would not reach it. Its whole folder
    // is removed with the object.
    ~SystemCertificates() { fs::remove_all(fs::path(kLinkedTarget).parent_path()); }

    /// Both are as the system made them.
    void expectWhole() const {
        // Two kinds of damage are told apart. Writing through the link would leave the link but
        // change the target, and replacing the link would leave the target but lose the link, so
        // link and target are each checked.
        EXPECT_EQ(fileContent(CERTS_PATH + "system-ca.pem"), _fileText);
        EXPECT_TRUE(fs::is_symlink(CERTS_PATH + "linked-ca.pem"));
        EXPECT_EQ(fs::read_symlink(CERTS_PATH + "linked-ca.pem"), kLinkedTarget);
        EXPECT_EQ(fileContent(kLinkedTarget), _linkedText);
    }

    static constexpr const char* kLinkedTarget = "/usr/share/ca-certificates/zq-test/linked.crt";

private:
    std::string _fileText;
    std::string _linkedText;
};

TEST_F(CertificateSink, AResetRemovesOnlyWhatTheSinkInstalled) {
    const SystemCertificates system(second, otherCa);
    // Links the system's certificates before the sink does anything. After the reset these links
    // must again lead to the system's files.
    ASSERT_EQ(CommandRunner::run({"/usr/bin/c_rehash", CERTS_DIR}), 0);
    ASSERT_EQ(changeAuthorities({authority("root", ca)}), UpdateStatus::Applied);
    ASSERT_EQ(changeCertificates({identity("d1", "DOT1xIdentity", certificate, key)}),
              UpdateStatus::Applied);
    ASSERT_TRUE(fs::is_symlink(hashLink("ca.pem")));

    EXPECT_EQ(sink->reset(), RegistryStatus::Done);
    EXPECT_FALSE(fs::exists(CERTS_PATH + "root.pem"));
    EXPECT_FALSE(fs::is_symlink(hashLink("ca.pem")));
    EXPECT_FALSE(fs::exists(CA_BUNDLE_PATH));
    // Identities go with their whole domain folder, whereas authorities are removed file by file,
    // because they share the store folder with the system's certificates.
    EXPECT_FALSE(fs::exists(DOT1X_CERTS_DIR));
    EXPECT_FALSE(fs::exists(INSTALLED_AUTHORITIES_PATH));
    system.expectWhole();
    EXPECT_EQ(fs::read_symlink(hashLink("second.pem")), "system-ca.pem");
    EXPECT_EQ(fs::read_symlink(hashLink("ca2.pem")), "linked-ca.pem");
    // Nothing of the sink's is left to reset again.
    const std::vector<std::string> files = storeListing();
    EXPECT_EQ(sink->reset(), RegistryStatus::Done);
    EXPECT_EQ(storeListing(), files);
}

TEST_F(CertificateSink, AnIdOfAFileTheSinkDidNotInstallIsRefused) {
    const SystemCertificates system(second, otherCa);
    ASSERT_EQ(CommandRunner::run({"/usr/bin/c_rehash", CERTS_DIR}), 0);
    ASSERT_EQ(changeAuthorities({authority("root", ca)}), UpdateStatus::Applied);
    const Json::Value stored = sink->stored();
    // The id may be new or already in the stored list; neither makes the file the sink's. The
    // outcome on disk is the same in all passes, only the status differs.
    struct Pass {
        const char* name;
        bool listedBefore;  ///< the stored list names the id, as an imported one may
        bool blanked;       ///< the change blanks its value: a delete
        int status;
    };
    const std::vector<Pass> passes = {
        {"an add", false, false, UpdateStatus::PartlyApplied},
        {"the stored list applied again", true, false, UpdateStatus::PartlyApplied},
        {"a delete", true, true, UpdateStatus::Applied},
    };
    // The second name is a link, so an installation under linked-ca would write through it into
    // the system's own folder.
    for (const char* id : {"system-ca", "linked-ca"}) {
        for (const Pass& pass : passes) {
            SCOPED_TRACE(std::string(id) + ", " + pass.name);
            Json::Value listing = stored;
            listing["authorities"].append(authority(id, ca));
            sink.reset();
            sink = std::make_unique<SinkHarness>("certificate", "libtaskor.so",
                                                 pass.listedBefore ? listing : stored);
            // The change is root plus the disputed id, so a refusal of one entry must leave the
            // other in place: root stays in the list, the record and the bundle.
            Json::Value change = stored;
            change["authorities"].append(authority(id, pass.blanked ? "" : ca));
            LogCapture log(kLogger);
            EXPECT_EQ(sink->change(change), pass.status);
            system.expectWhole();
            // The id is gone from the list even in the pass that started with it. For the delete
            // that is the wanted result, so it counts as Applied although the file stays.
            EXPECT_EQ(storedAuthorities(), stored["authorities"]);
            EXPECT_EQ(recorded(), "root\n");
            EXPECT_EQ(fileContent(CA_BUNDLE_PATH), ca);
            // Checks both directions at once: the message must appear in the refused passes and
            // must not appear for the delete.
            EXPECT_EQ(LogCapture::contains(ZQ_LOG_ERROR,
                                           std::string("Refusing authority ") + id +
                                               ": the store holds a file of its name that this "
                                               "sink did not install"),
                      pass.status != UpdateStatus::Applied);
        }
    }
    EXPECT_EQ(fs::read_symlink(hashLink("second.pem")), "system-ca.pem");
    EXPECT_EQ(fs::read_symlink(hashLink("ca2.pem")), "linked-ca.pem");
}

TEST_F(CertificateSink, PreparingRemovesTheTempFilesOfTheSinksOwnFilesOnly) {
    ASSERT_EQ(changeAuthorities({authority("root", ca)}), UpdateStatus::Applied);
    ASSERT_EQ(changeCertificates({identity("v1", "VESKIdentity", certificate, key)}),
              UpdateStatus::Applied);
    // What writers killed half-way left, a process that is not this one.
    const std::vector<std::string> sinks = {
        CERTS_PATH + ".root.pem.tmp.3999999.0",
        CERTS_PATH + ".ca-certificates.crt.tmp.3999999.1",
        VESK_CERTS_DIR + ".v1_c.pem.tmp.3999999.2",
        VESK_CERTS_DIR + "private/.v1_k.pem.tmp.3999999.3"};
    // Each name misses the pattern in one point: a file that is not the sink's, an authority never
    // added, a process part that is no number, and a name without the leading dot.
    const std::vector<std::string> others = {
        CERTS_PATH + ".system-ca.pem.tmp.3999999.0", CERTS_PATH + ".never-added.pem.tmp.3999999.0",
        CERTS_PATH + ".root.pem.tmp.x.0", CERTS_PATH + "root.pem.tmp.3999999.0"};
    for (const std::string& file : sinks) zqtest::writeFile(file, "cut short");
    for (const std::string& file : others) zqtest::writeFile(file, "not the sink's");
    // Starting a sink is what prepares the store. It is given empty lists, so its stored data
    // cannot tell it that root or v1 were installed.
    restart();
    for (const std::string& file : sinks) EXPECT_FALSE(fs::exists(file)) << file;
    for (const std::string& file : others) EXPECT_TRUE(fs::exists(file)) << file;
}

TEST_F(CertificateSink, ThePathIsALiveValue) {
    Json::Value out;
    // Only the path is answered live, with 0 for success. Stored lists such as certificates are
    // not served this way and give -4.
    EXPECT_EQ(sink->vGet("path", out), 0);
    EXPECT_EQ(out, "/etc/ssl/certs/");
    EXPECT_EQ(sink->vGet("certificates", out), -4);
}

TEST_F(CertificateSink, PreparingCreatesTheDataFolder) {
    // The store's absolute path is appended to the data folder, so the folder is nested below it.
    // SetUp has already started a sink, and nothing more is needed to create it.
    EXPECT_TRUE(fs::is_directory(DATA_DIR + CERTS_DIR));
}

}  // namespace
