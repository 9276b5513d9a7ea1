#pragma once

#include <ctime>
#include <memory>
#include <string>

#include "DescriptorDataType.h"

namespace Tarvinox {
namespace Descriptor {

class DataInternalBase;

/// A typed descriptor value: text, number, decimal, boolean or time, converted to and from
/// its text form. The kind is fixed when the value is made; fromString changes only the
/// value. Copies are deep.
class Data {
public:
    /// STRING, empty.
    Data();
    Data(const Data& other);
    /// STRING, ENUM, URL, EMAIL and BYTE_ARRAY (held as STRING) keep the whole text;
    /// NUMBER, DECIMAL and BOOLEAN start at zero and read the text with fromString; the
    /// time kinds keep a zero time and ignore the text. Any other type gives an empty
    /// STRING.
    Data(DataType type, const std::string& text);
    /// As the std::string form; `text` must not be null.
    Data(DataType type, const char* text);
    /// NUMBER truncates toward zero (clamped to the 64-bit range, NaN gives 0), DECIMAL
    /// keeps the value, BOOLEAN is true for any value but 0.0, URL and EMAIL are empty;
    /// every other type gives an empty STRING.
    Data(DataType type, double value);
    /// As the double form; DECIMAL converts the value.
    Data(DataType type, long long value);
    /// As the double form with 1 or 0, except that STRING holds "true" or "false".
    Data(DataType type, bool value);
    virtual ~Data();
    Data& operator=(const Data& other);

    /// The value's text: decimal digits, the stream form of a double (precision 6),
    /// "true"/"false", the stored text, or the empty text for the time kinds.
    virtual std::string toString() const;
    /// Reads the first blank-delimited word (text kinds, BOOLEAN: true only for "true") or
    /// a number from the start of `text`; an empty or all-blank text leaves a text or
    /// number unchanged. Time kinds ignore the text.
    virtual void fromString(const std::string& text);

    /// The holder's kind; the three time kinds all report DATETIME.
    DataType getDataType() const;
    /// NUMBER as is, DECIMAL truncated toward zero, BOOLEAN 1 or 0, others 0.
    long long getNumber() const;
    /// NUMBER converted, DECIMAL as is, BOOLEAN 1.0 or 0.0, others 0.0.
    double getDecimal() const;
    /// NUMBER >= 1, DECIMAL > 0.0, BOOLEAN as is, others false.
    bool getBoolean() const;
    /// The stored time for the time kinds, all fields zero for any other.
    std::tm getDateTime() const;

private:
    std::unique_ptr<DataInternalBase> _internal;  ///< the one holder, never null
};

}  // namespace Descriptor
}  // namespace Tarvinox
