#pragma once

#include <ctime>
#include <memory>
#include <string>

#include "DescriptorDataType.h"

namespace Tarvinox {
namespace Descriptor {

/// The polymorphic holder a Data owns: one value in the native form of its kind, with
/// its text conversions and the conversions of the Data getters.
class DataInternalBase {
public:
    /// Holder types: what each kind stores.
    using String = std::string;
    using Number = long long;
    using Decimal = double;
    using Boolean = bool;
    using Enum = std::string;
    using URL = std::string;
    using Email = std::string;

    /// A broken-down time; the three time kinds differ only in their format text.
    class DateTime {
    public:
        DateTime() : _time() {}
        virtual ~DateTime() = default;
        virtual const char* getFormat() const { return "%Y-%m-%dT%H:%M:%S"; }

        std::tm _time;  ///< every field zero until set
    };
    class Date : public DateTime {
    public:
        const char* getFormat() const override { return "%Y-%m-%d"; }
    };
    class Time : public DateTime {
    public:
        const char* getFormat() const override { return "%H:%M:%S"; }
    };

    virtual ~DataInternalBase() = default;

    virtual DataType getDataType() const = 0;
    virtual std::string toString() const = 0;
    virtual void fromString(const std::string& text) = 0;
    /// A new holder of the same class and value.
    virtual std::unique_ptr<DataInternalBase> clone() const = 0;

    virtual long long getNumber() const = 0;
    virtual double getDecimal() const = 0;
    virtual bool getBoolean() const = 0;
    virtual std::tm getDateTime() const = 0;
};

}  // namespace Descriptor
}  // namespace Tarvinox
