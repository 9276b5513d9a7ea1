/*
 * Checks the parsing of GUID text and the device record that stores the result. ParseGuid reports
 * bad text through its return value, while the record's SetGuid throws and keeps a parsed value
 * and a text side by side. The remaining tests cover what Reset clears, how a descriptor file
 * becomes a model and how copies of a record share that model.
 */
#include <gtest/gtest.h>

#include <boost/uuid/nil_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "GalveskList.h"
#include "ParseGuid.h"
#include "TestDirectory.h"

namespace {

using Tarvinox::GalveskList;
using Tarvinox::ParseGuid;

// Lower case, hyphenated and without braces, which is how Boost prints a uuid. The accepted
// spellings are all compared with it.
const char* const kCanonical = "01234567-89ab-cdef-0123-456789abcdef";

TEST(ParseGuid, Forms) {
    // Accepted are 32 hex digits in either case, bare or hyphenated as 8-4-4-4-12, with or without
    // one matching pair of braces. The refused texts each break one of these rules, for example by
    // a missing digit, a shifted or missing hyphen, a lone brace or a leading space.
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"{01234567-89ab-cdef-0123-456789abcdef}", true},
        {"01234567-89ab-cdef-0123-456789abcdef", true},
        {"0123456789abcdef0123456789abcdef", true},
        {"{0123456789abcdef0123456789abcdef}", true},
        {"{01234567-89AB-CDEF-0123-456789ABCDEF}", true},
        {"0123456789ABCDEF0123456789ABCDEF", true},
        {"0123456789abcdef0123456789abcde", false},
        {"0123456789abcdef0123456789abcdef0", false},
        {"01234567-89ab-cdef-0123-456789abcde", false},
        {"0123456-789ab-cdef-0123-456789abcdef", false},
        {"01234567-89abc-def-0123-456789abcdef", false},
        {"01234567-89ab-cdef0123-456789abcdef", false},
        {"01234567-89ab-cdef-0123456789abcdef", false},
        {"0123456789ab-cdef-0123-456789abcdef", false},
        {"01234567-89ab-cdef-0123-4567-89abcdef", false},
        {"{01234567-89ab-cdef-0123-456789abcdef", false},
        {"01234567-89ab-cdef-0123-456789abcdef}", false},
        {"{{01234567-89ab-cdef-0123-456789abcdef}}", false},
        {" 01234567-89ab-cdef-0123-456789abcdef", false},
        {"01234567-89ab-cdef-0123-456789abcdeg", false},
        {"0x234567-89ab-cdef-0123-456789abcdef", false},
        {"{}", false},
        {"{", false},
        {"", false},
    };
    boost::uuids::uuid expected;
    ASSERT_TRUE(ParseGuid(kCanonical, expected));
    // The expected value comes from ParseGuid itself, so Boost's own printing confirms it before
    // the table relies on it.
    EXPECT_EQ(boost::uuids::to_string(expected), kCanonical);
    for (const auto& c : cases) {
        boost::uuids::uuid read = boost::uuids::nil_uuid();
        // A marker that differs from both nil and the expected first byte 0x01, so a failed parse
        // that cleared or partly filled its output would show.
        read.data[0] = 0x55;
        const boost::uuids::uuid before = read;
        EXPECT_EQ(ParseGuid(c.text, read), c.ok) << c.text;
        EXPECT_EQ(read, c.ok ? expected : before) << c.text;
    }
    boost::uuids::uuid read;
    // The length 37 takes in the trailing NUL, which a plain C string would lose. The NUL counts
    // as an extra character, so the text is refused.
    EXPECT_FALSE(ParseGuid(std::string("01234567-89ab-cdef-0123-456789abcdef\0", 37), read));
}

TEST(GalveskList, NewRecord) {
    const GalveskList record;
    EXPECT_TRUE(record._guid.is_nil());
    EXPECT_EQ(record._guidText, "");
    EXPECT_EQ(record._descriptorFile, "");
    EXPECT_EQ(record._model, nullptr);
    EXPECT_EQ(record._name, "");
    EXPECT_FALSE(record._isProxy);
    EXPECT_EQ(record._lastUpdate, 0);
    EXPECT_EQ(record._lastHello, 0);
    EXPECT_EQ(record.GetIPAddressStr(), "");
    EXPECT_EQ(record._port, 0);
}

TEST(GalveskList, SetGuidFromText) {
    for (const char* text : {"{01234567-89AB-CDEF-0123-456789ABCDEF}", "0123456789abcdef0123456789abcdef",
                             "01234567-89ab-cdef-0123-456789abcdef"}) {
        GalveskList record;
        record.SetGuid(std::string(text));
        EXPECT_EQ(boost::uuids::to_string(record._guid), kCanonical) << text;
        // The text is kept exactly as given, braces and capitals included; only _guid is
        // normalised.
        EXPECT_EQ(record._guidText, text);
    }
    GalveskList record;
    record.SetGuid(std::string(kCanonical));
    // Empty text clears both fields here, whereas ParseGuid refuses it.
    record.SetGuid(std::string());
    EXPECT_TRUE(record._guid.is_nil());
    EXPECT_EQ(record._guidText, "");
}

TEST(GalveskList, MalformedGuidChangesNothing) {
    for (const char* text : {"0123456789abcdef0123456789abcde", "01234567-89ab-cdef0123-456789abcdef",
                             "0123456-789ab-cdef-0123-456789abcdef", "{01234567-89ab-cdef-0123-456789abcdef",
                             "not a guid"}) {
        GalveskList record;
        record.SetGuid(std::string(kCanonical));
        try {
            record.SetGuid(std::string(text));
            // Reached only if SetGuid returns normally, and names the text that was let through.
            ADD_FAILURE() << "no exception for " << text;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "invalid uuid string");
        }
        // Both fields must still hold the earlier GUID, so the text has to be parsed before either
        // of them is changed.
        EXPECT_EQ(record._guidText, kCanonical) << text;
        EXPECT_EQ(boost::uuids::to_string(record._guid), kCanonical) << text;
    }
}

TEST(GalveskList, SetGuidFromUuid) {
    boost::uuids::uuid guid;
    ASSERT_TRUE(ParseGuid("{01234567-89AB-CDEF-0123-456789ABCDEF}", guid));
    GalveskList record;
    record.SetGuid(guid);
    // Given a uuid there is no original text to keep, so the canonical form is generated, without
    // the braces and capitals parsed above.
    EXPECT_EQ(record._guidText, kCanonical);
    EXPECT_EQ(record._guid, guid);
}

TEST(GalveskList, InitKeepsEndpointAndNames) {
    GalveskList record;
    record.SetIPAddress(std::string("10.0.0.2"));
    record._name = "dev";
    record._isProxy = true;
    // Nonzero times and a set flag make the clearing by Reset visible, since a new record already
    // starts with zeros.
    record._lastUpdate = 5;
    record._lastHello = 6;
    record.Reset();
    EXPECT_FALSE(record._isProxy);
    EXPECT_EQ(record._lastUpdate, 0);
    EXPECT_EQ(record._lastHello, 0);
    EXPECT_EQ(record.GetIPAddressStr(), "10.0.0.2");
    EXPECT_EQ(record._name, "dev");
}

TEST(GalveskList, DescriptorFile) {
    sturmetest::TestDirectory directory;
    ASSERT_FALSE(directory.Path().empty());
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // the record reads it.
    std::ofstream(directory.Path() + "/device.json")
        << R"({"name":{".type":"param",".value":"Dev1"},"state":{".type":"param",".value":"ok"}})";

    GalveskList record;
    EXPECT_FALSE(record.SetDescriptorFile(directory.Path() + "/missing.json"));
    EXPECT_EQ(record._model, nullptr);
    // The path is stored even when loading fails, so a filled _descriptorFile does not imply a
    // model.
    EXPECT_EQ(record._descriptorFile, directory.Path() + "/missing.json");

    ASSERT_TRUE(record.SetDescriptorFile(directory.Path() + "/device.json"));
    ASSERT_NE(record._model, nullptr);
    // Lookup ignores the case of the path, and the value "Dev1" comes back in lower case.
    EXPECT_EQ(record._model->get("/NAME"), "dev1");
    const auto model = record._model;

    EXPECT_FALSE(record.SetDescriptorFile(directory.Path() + "/missing.json"));
    // A failed load leaves the earlier model in place, while the stored path may already name
    // another file.
    EXPECT_EQ(record._model, model);

    std::unique_ptr<GalveskList> source(new GalveskList(record));
    GalveskList copy(*source);
    EXPECT_EQ(copy._model, source->_model);
    // Copying a record shares its model instead of duplicating it. Destroying the source must
    // leave the model alive for the copy.
    source.reset();
    EXPECT_EQ(copy._model->get("/state"), "ok");
}

}  // namespace
