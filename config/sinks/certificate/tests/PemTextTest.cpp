#include <gtest/gtest.h>

#include <string>

#include "PemText.h"

namespace {

const std::string kBegin = "-----BEGIN CERTIFICATE-----";
const std::string kEnd = "-----END CERTIFICATE-----";

std::string repeat(char c, size_t n) {
    return std::string(n, c);
}

struct Framed {
    const char* name;
    std::string text;
    std::string label;
    std::string stored;
    std::string file;
};

TEST(PemText, NormalisesFramedTexts) {
    const std::string body64 = repeat('A', 64);
    const std::string body65 = repeat('B', 65);
    const std::string body130 = repeat('C', 130);
    const Framed cases[] = {
        {"64 characters get no break", kBegin + "\n" + body64 + "\n" + kEnd, "CERTIFICATE",
         kBegin + "\n" + body64 + "\n" + kEnd, kBegin + "\n" + body64 + "\n" + kEnd},
        {"65 characters on one line become 64 and 1", kBegin + "\n" + body65 + "\n" + kEnd,
         "CERTIFICATE", kBegin + "\n" + body65 + "\n" + kEnd,
         kBegin + "\n" + repeat('B', 64) + "\nB\n" + kEnd},
        {"blanks and line feeds anywhere in the body go",
         kBegin + "\n C C\n\n" + repeat('C', 60) + " \n" + repeat('C', 68) + "\n  " + kEnd,
         "CERTIFICATE", kBegin + "\n" + body130 + "\n" + kEnd,
         kBegin + "\n" + repeat('C', 64) + "\n" + repeat('C', 64) + "\nCC\n" + kEnd},
        {"tabs and carriage returns stay", kBegin + "\r\nAB\tCD\r\n" + kEnd, "CERTIFICATE",
         kBegin + "\n\rAB\tCD\r\n" + kEnd, kBegin + "\n\rAB\tCD\r\n" + kEnd},
        {"text around the frames is dropped", "junk " + kBegin + "AAAA" + kEnd + " trailer",
         "CERTIFICATE", kBegin + "\nAAAA\n" + kEnd, kBegin + "\nAAAA\n" + kEnd},
        {"a key label inside a longer label",
         "-----BEGIN RSA PRIVATE KEY-----\nQUJD\n-----END RSA PRIVATE KEY-----\n", "KEY",
         "-----BEGIN RSA PRIVATE KEY-----\nQUJD\n-----END RSA PRIVATE KEY-----",
         "-----BEGIN RSA PRIVATE KEY-----\nQUJD\n-----END RSA PRIVATE KEY-----"},
        {"a trusted certificate passes the certificate label",
         "-----BEGIN TRUSTED CERTIFICATE-----\nQUJD\n-----END TRUSTED CERTIFICATE-----",
         "CERTIFICATE",
         "-----BEGIN TRUSTED CERTIFICATE-----\nQUJD\n-----END TRUSTED CERTIFICATE-----",
         "-----BEGIN TRUSTED CERTIFICATE-----\nQUJD\n-----END TRUSTED CERTIFICATE-----"},
        {"two characters are a body", kBegin + "AB" + kEnd, "CERTIFICATE", kBegin + "\nAB\n" + kEnd,
         kBegin + "\nAB\n" + kEnd},
    };
    for (const Framed& c : cases) {
        SCOPED_TRACE(c.name);
        PemText pem;
        ASSERT_EQ(pem.normalise(c.text, c.label), PemText::Result::Normalised);
        EXPECT_EQ(pem.storedText(), c.stored);
        EXPECT_EQ(pem.fileText(), c.file);
    }
}

TEST(PemText, HeaderAndFooterAreTheirWholeLines) {
    PemText pem;
    ASSERT_EQ(
        pem.normalise("-----BEGIN PRIVATE KEY-----\nQUJD\n-----END PRIVATE KEY-----\n", "KEY"),
        PemText::Result::Normalised);
    EXPECT_EQ(pem.header(), "-----BEGIN PRIVATE KEY-----");
    EXPECT_EQ(pem.footer(), "-----END PRIVATE KEY-----");
}

TEST(PemText, TheStoredFormNormalisesToItself) {
    PemText first;
    ASSERT_EQ(first.normalise(kBegin + "\n" + repeat('D', 100) + "\n" + kEnd, "CERTIFICATE"),
              PemText::Result::Normalised);
    PemText again;
    ASSERT_EQ(again.normalise(first.fileText(), "CERTIFICATE"), PemText::Result::Normalised);
    EXPECT_EQ(again.storedText(), first.storedText());
    EXPECT_EQ(again.fileText(), first.fileText());
}

TEST(PemText, RefusesTextsWithoutBothFrames) {
    for (const char* text :
         {"", "MIIB", "-----BEGIN CERTIFICATE-----\nMIIB\n", "MIIB\n-----END CERTIFICATE-----",
          "-----BEGIN PUBLIC KEY-----\nMIIB\n-----END PUBLIC KEY-----",
          "-----BEGIN CERTIFICATE\nMIIB\n-----END CERTIFICATE",
          "-----END CERTIFICATE----- -----BEGIN CERTIFICATE-----"}) {
        SCOPED_TRACE(text);
        PemText pem;
        EXPECT_EQ(pem.normalise(text, "CERTIFICATE"), PemText::Result::Malformed);
        EXPECT_TRUE(pem.storedText() == "\n\n");
    }
}

TEST(PemText, RefusesEmptyBodies) {
    for (const std::string& text :
         {kBegin + kEnd, kBegin + "\n" + kEnd, kBegin + "A" + kEnd,
          std::string("-----BEGIN CERTIFICATE------END CERTIFICATE-----"),
          std::string("-----BEGIN CERTIFICATE-------END CERTIFICATE-----")}) {
        SCOPED_TRACE(text);
        PemText pem;
        EXPECT_EQ(pem.normalise(text, "CERTIFICATE"), PemText::Result::EmptyBody);
    }
}

}  // namespace
