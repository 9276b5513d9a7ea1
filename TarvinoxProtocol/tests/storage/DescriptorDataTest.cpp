/*
 * Checks how a Data value is built from a type plus text, a double, an integer or a bool, and how
 * it then prints, takes new text, converts and copies. The construction test runs a table of cases
 * and compares the reported type and the text form; the other tests call fromString and the
 * getters on values built with the same constructors. The reported type can differ from the one
 * asked for, so expectations name it apart from the constructor argument. The tests share no state
 * and need no order.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <ctime>
#include <string>

#include "DescriptorData.h"

namespace {

using namespace Tarvinox::Descriptor;

// One row of the construction table. `kind` stands apart from the type inside `data` because some
// types are folded: DATE and TIME report DATETIME, and BYTE_ARRAY reports STRING.
struct DataCase {
    const char* what;
    Data data;
    DataType kind;     // what getDataType reports
    const char* text;  // what toString gives
};

TEST(DescriptorData, MadeFromTextTypeAndValue) {
    // A C++ value that the type cannot hold leaves an empty text. URL and EMAIL keep their type in
    // that case, while ENUM, DATETIME and BYTE_ARRAY fall back to STRING.
    const DataCase cases[] = {
        {"default", Data(), STRING, ""},
        {"string keeps blanks", Data(STRING, "two words"), STRING, "two words"},
        {"number with tail", Data(NUMBER, " 42abc"), NUMBER, "42"},
        {"number without digits", Data(NUMBER, "abc"), NUMBER, "0"},
        {"number from empty text", Data(NUMBER, ""), NUMBER, "0"},
        {"negative number", Data(NUMBER, "-7"), NUMBER, "-7"},
        {"number beyond range", Data(NUMBER, "99999999999999999999"), NUMBER, "9223372036854775807"},
        {"number below range", Data(NUMBER, "-99999999999999999999"), NUMBER, "-9223372036854775808"},
        {"decimal", Data(DECIMAL, "2.50"), DECIMAL, "2.5"},
        {"decimal, six digits", Data(DECIMAL, "1234567"), DECIMAL, "1.23457e+06"},
        {"small decimal", Data(DECIMAL, "0.0001"), DECIMAL, "0.0001"},
        {"decimal pi", Data(DECIMAL, "3.14159265"), DECIMAL, "3.14159"},
        {"boolean true", Data(BOOLEAN, "true"), BOOLEAN, "true"},
        {"boolean True", Data(BOOLEAN, "True"), BOOLEAN, "false"},
        {"boolean 1", Data(BOOLEAN, "1"), BOOLEAN, "false"},
        {"boolean yes", Data(BOOLEAN, "yes"), BOOLEAN, "false"},
        {"boolean blank true", Data(BOOLEAN, "  true  "), BOOLEAN, "true"},
        {"datetime ignores text", Data(DATETIME, "2020-01-02T03:04:05"), DATETIME, ""},
        {"date reports datetime", Data(DATE, "2020-01-02"), DATETIME, ""},
        {"time reports datetime", Data(TIME, "03:04:05"), DATETIME, ""},
        {"enum", Data(ENUM, "auto mode"), ENUM, "auto mode"},
        {"url", Data(URL, "http://x"), URL, "http://x"},
        {"email", Data(EMAIL, "a@b"), EMAIL, "a@b"},
        {"byte array as string", Data(BYTE_ARRAY, "00ff"), STRING, "00ff"},
        {"unknown type", Data(static_cast<DataType>(42), "text"), STRING, ""},
        {"string from std::string", Data(STRING, std::string("x y")), STRING, "x y"},
        {"number from double", Data(NUMBER, 2.9), NUMBER, "2"},
        {"number from negative double", Data(NUMBER, -2.9), NUMBER, "-2"},
        {"number from huge double", Data(NUMBER, 1e300), NUMBER, "9223372036854775807"},
        {"number from NaN", Data(NUMBER, std::nan("")), NUMBER, "0"},
        {"decimal from double", Data(DECIMAL, 1e6), DECIMAL, "1e+06"},
        {"boolean from zero", Data(BOOLEAN, 0.0), BOOLEAN, "false"},
        {"boolean from fraction", Data(BOOLEAN, 0.1), BOOLEAN, "true"},
        {"string from double", Data(STRING, 1.5), STRING, ""},
        {"enum from double", Data(ENUM, 1.5), STRING, ""},
        {"url from double", Data(URL, 1.5), URL, ""},
        {"email from double", Data(EMAIL, 1.5), EMAIL, ""},
        {"datetime from double", Data(DATETIME, 1.5), STRING, ""},
        {"byte array from double", Data(BYTE_ARRAY, 1.5), STRING, ""},
        {"number from integer", Data(NUMBER, 5LL), NUMBER, "5"},
        {"decimal from integer", Data(DECIMAL, 3LL), DECIMAL, "3"},
        {"boolean from integer", Data(BOOLEAN, -2LL), BOOLEAN, "true"},
        {"boolean from integer zero", Data(BOOLEAN, 0LL), BOOLEAN, "false"},
        {"url from integer", Data(URL, 5LL), URL, ""},
        {"time from integer", Data(TIME, 5LL), STRING, ""},
        {"string from true", Data(STRING, true), STRING, "true"},
        {"string from false", Data(STRING, false), STRING, "false"},
        {"number from true", Data(NUMBER, true), NUMBER, "1"},
        {"decimal from true", Data(DECIMAL, true), DECIMAL, "1"},
        {"boolean from true", Data(BOOLEAN, true), BOOLEAN, "true"},
        {"enum from true", Data(ENUM, true), STRING, ""},
        {"email from true", Data(EMAIL, true), EMAIL, ""},
    };
    for (const DataCase& c : cases) {
        // Names the row in a failure message; without it, failures of different rows would point
        // at the same source line.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.data.getDataType(), c.kind);
        EXPECT_EQ(c.data.toString(), c.text);
    }
}

// Unlike the constructor, which keeps "two words" whole, fromString skips leading blanks and takes
// one word.
TEST(DescriptorData, FromStringReadsOneWord) {
    Data text(STRING, "two words");
    text.fromString("three more words");
    EXPECT_EQ(text.toString(), "three");
    // There is no word to read, so "three" from the call before stays.
    text.fromString("   ");
    EXPECT_EQ(text.toString(), "three");
    text.fromString("");
    EXPECT_EQ(text.toString(), "three");

    Data number(NUMBER, "5");
    // Blank text keeps the 5, but a word that is no number, such as "x" below, sets the value to
    // 0.
    number.fromString("  ");
    EXPECT_EQ(number.getNumber(), 5);
    number.fromString("x");
    EXPECT_EQ(number.getNumber(), 0);
    number.fromString("\t12 13");
    EXPECT_EQ(number.getNumber(), 12);

    Data decimal(DECIMAL, "1.5");
    decimal.fromString(" ");
    EXPECT_EQ(decimal.getDecimal(), 1.5);

    Data flag(BOOLEAN, "true");
    // A boolean does not keep its value as the string above does: empty text turns true into
    // false.
    flag.fromString("");
    EXPECT_FALSE(flag.getBoolean());

    Data when(DATE, "");
    // Date text is not taken over, so the text form stays empty while the type is still DATETIME.
    when.fromString("2020-01-02");
    EXPECT_EQ(when.toString(), "");
    EXPECT_EQ(when.getDataType(), DATETIME);
}

// A number or decimal reads as true when it is above zero: 0.1 gives true, -5 gives false.
// Construction differs, since Data(BOOLEAN, -2LL) holds true. Text kinds convert to zero and false
// even when they contain digits, as "12" does.
TEST(DescriptorData, GettersConvertByKind) {
    struct Case {
        const char* what;
        Data data;
        long long number;
        double decimal;
        bool boolean;
    } cases[] = {
        {"number -5", Data(NUMBER, -5LL), -5, -5.0, false},
        {"number 1", Data(NUMBER, 1LL), 1, 1.0, true},
        {"number 0", Data(NUMBER, 0LL), 0, 0.0, false},
        {"decimal 0.1", Data(DECIMAL, 0.1), 0, 0.1, true},
        {"decimal -2.9", Data(DECIMAL, -2.9), -2, -2.9, false},
        {"decimal huge", Data(DECIMAL, -1e300), LLONG_MIN, -1e300, false},
        {"boolean true", Data(BOOLEAN, true), 1, 1.0, true},
        {"boolean false", Data(BOOLEAN, false), 0, 0.0, false},
        {"string", Data(STRING, "12"), 0, 0.0, false},
        {"enum", Data(ENUM, "1"), 0, 0.0, false},
        {"datetime", Data(DATETIME, ""), 0, 0.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.data.getNumber(), c.number);
        EXPECT_EQ(c.data.getDecimal(), c.decimal);
        EXPECT_EQ(c.data.getBoolean(), c.boolean);
        // No row carries a usable time. A tm_mday of 0 is outside the range of real days (1 to
        // 31), which tells this empty result from an actual date.
        const std::tm time = c.data.getDateTime();
        EXPECT_EQ(time.tm_year, 0);
        EXPECT_EQ(time.tm_mday, 0);
        EXPECT_EQ(time.tm_sec, 0);
    }
}

// Changing the copy and then looking at the source would expose two values that share one storage.
TEST(DescriptorData, CopiesAreIndependent) {
    const Data source(STRING, "one");
    Data copy(source);
    copy.fromString("two");
    EXPECT_EQ(source.toString(), "one");
    EXPECT_EQ(copy.toString(), "two");

    // Assignment replaces the type along with the content: the number becomes a string and then
    // accepts a word.
    Data assigned(NUMBER, 3LL);
    assigned = source;
    EXPECT_EQ(assigned.getDataType(), STRING);
    assigned.fromString("three");
    EXPECT_EQ(source.toString(), "one");

    Data self(DECIMAL, 2.5);
    // Assigning through the reference is still self-assignment; an operator that dropped its old
    // content before copying would lose the 2.5.
    const Data& alias = self;
    self = alias;
    EXPECT_EQ(self.toString(), "2.5");

    Data time(TIME, "");
    Data timeCopy(time);
    EXPECT_EQ(timeCopy.getDataType(), DATETIME);
}

}  // namespace
