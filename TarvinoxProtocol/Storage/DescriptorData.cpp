/*
 * Wraps one typed value behind a polymorphic holder, so that Data can be copied and converted
 * without knowing the stored type. The constructors choose the holder by DataType, through
 * FromText for text and FromNumber for native values. Each constructor here sets _internal, which
 * is why the getters forward to it without a null test.
 */
#include "DescriptorData.h"

#include "DataInternal.h"

namespace Tarvinox {
namespace Descriptor {

namespace {

using InternalBase = DataInternalBase;
using StringHolder = DataInternal<InternalBase::String, STRING>;
using NumberHolder = DataInternal<InternalBase::Number, NUMBER>;
using DecimalHolder = DataInternal<InternalBase::Decimal, DECIMAL>;
using BooleanHolder = DataInternal<InternalBase::Boolean, BOOLEAN>;
using DateTimeHolder = DataInternal<InternalBase::DateTime, DATETIME>;
using DateHolder = DataInternal<InternalBase::Date, DATETIME>;
using TimeHolder = DataInternal<InternalBase::Time, DATETIME>;
using EnumHolder = DataInternal<InternalBase::Enum, ENUM>;
using UrlHolder = DataInternal<InternalBase::URL, URL>;
using EmailHolder = DataInternal<InternalBase::Email, EMAIL>;

// The holder comes in with a zero value because a blank text stores nothing. "12abc" gives the
// number 12.
std::unique_ptr<InternalBase> ReadFromText(std::unique_ptr<InternalBase> holder, const std::string& text) {
    holder->fromString(text);
    return holder;
}

std::unique_ptr<InternalBase> FromText(DataType type, const std::string& text) {
    switch (type) {
    // A BYTE_ARRAY shares the string holder, so getDataType answers STRING for it afterwards.
    case STRING:
    case BYTE_ARRAY: return std::make_unique<StringHolder>(text);
    case NUMBER: return ReadFromText(std::make_unique<NumberHolder>(0), text);
    case DECIMAL: return ReadFromText(std::make_unique<DecimalHolder>(0.0), text);
    case BOOLEAN: return ReadFromText(std::make_unique<BooleanHolder>(false), text);
    case DATETIME: return std::make_unique<DateTimeHolder>();
    case DATE: return std::make_unique<DateHolder>();
    case TIME: return std::make_unique<TimeHolder>();
    case ENUM: return std::make_unique<EnumHolder>(text);
    case URL: return std::make_unique<UrlHolder>(text);
    case EMAIL: return std::make_unique<EmailHolder>(text);
    }
    // Reached only by a type without a case above, which becomes an empty STRING.
    return std::make_unique<StringHolder>();
}

/// The numeric forms share one table: only NUMBER, DECIMAL and BOOLEAN take the value,
/// URL and EMAIL stay of their kind, every other type is an empty STRING.
std::unique_ptr<InternalBase> FromNumber(DataType type, long long number, double decimal, bool flag) {
    switch (type) {
    case NUMBER: return std::make_unique<NumberHolder>(number);
    case DECIMAL: return std::make_unique<DecimalHolder>(decimal);
    case BOOLEAN: return std::make_unique<BooleanHolder>(flag);
    case URL: return std::make_unique<UrlHolder>();
    case EMAIL: return std::make_unique<EmailHolder>();
    default: return std::make_unique<StringHolder>();
    }
}

}  // namespace

Data::Data() : _internal(std::make_unique<StringHolder>()) {}

// clone makes a holder of the same class, so the copy keeps the kind and shares nothing with the
// source.
Data::Data(const Data& other) : _internal(other._internal->clone()) {}

Data::Data(DataType type, const std::string& text) : _internal(FromText(type, text)) {}

Data::Data(DataType type, const char* text) : Data(type, std::string(text)) {}

// All three forms of the value are prepared and FromNumber uses at most one. The flag is true for
// any value but zero, so -0.5 as BOOLEAN is true.
Data::Data(DataType type, double value)
    : _internal(FromNumber(type, SaturatingTruncate<long long>(value), value, value != 0.0)) {}

// A DECIMAL can lose digits above 2^53: 9007199254740993 is stored as 9007199254740992.
Data::Data(DataType type, long long value)
    : _internal(FromNumber(type, value, static_cast<double>(value), value != 0)) {}

// STRING is handled here because FromNumber would leave it empty.
Data::Data(DataType type, bool value)
    : _internal(type == STRING ? std::make_unique<StringHolder>(value ? "true" : "false")
                               : FromNumber(type, value ? 1 : 0, value ? 1.0 : 0.0, value)) {}

Data::~Data() = default;

Data& Data::operator=(const Data& other) {
    // Copying before replacing makes self-assignment work and keeps the old value if clone throws.
    // The kind changes along with the value.
    std::unique_ptr<DataInternalBase> copy = other._internal->clone();
    _internal = std::move(copy);
    return *this;
}

std::string Data::toString() const {
    return _internal->toString();
}

// The kind stays as it is: the present holder reads the text by its own rules.
void Data::fromString(const std::string& text) {
    _internal->fromString(text);
}

DataType Data::getDataType() const {
    return _internal->getDataType();
}

long long Data::getNumber() const {
    return _internal->getNumber();
}

double Data::getDecimal() const {
    return _internal->getDecimal();
}

bool Data::getBoolean() const {
    return _internal->getBoolean();
}

std::tm Data::getDateTime() const {
    return _internal->getDateTime();
}

}  // namespace Descriptor
}  // namespace Tarvinox
