/*
 * Stores one value in its native type and converts it to and from text and to the getters' types.
 * Each method picks its branch by T at compile time, so a kind without a meaningful conversion
 * gets an empty or zero result, not an error. Kind is separate from T because several kinds share
 * std::string.
 */
#pragma once

#include <sstream>
#include <type_traits>
#include <utility>

#include "DataInternalBase.h"
#include "SaturatingCast.h"

namespace Tarvinox {
namespace Descriptor {

/// The holder of one kind: T is one of DataInternalBase's holder types, Kind what
/// getDataType reports.
template <typename T, DataType Kind>
class DataInternal : public DataInternalBase {
public:
    explicit DataInternal(T content = T()) : _content(std::move(content)) {}

    DataType getDataType() const override { return Kind; }

    std::string toString() const override {
        if constexpr (std::is_same_v<T, std::string>) {
            return _content;
        } else if constexpr (std::is_same_v<T, bool>) {
            // bool counts as arithmetic too, so it is tested first; the stream branch would print
            // 1 or 0.
            return _content ? "true" : "false";
        } else if constexpr (std::is_arithmetic_v<T>) {
            std::ostringstream out;
            // The stream's default of six significant digits applies: the Decimal 3.14159265 gives
            // "3.14159".
            out << _content;
            return out.str();
        } else {
            return std::string();
        }
    }

    void fromString(const std::string& text) override {
        std::istringstream in(text);
        if constexpr (std::is_same_v<T, std::string>) {
            // Takes the first word only: "ab cd" stores "ab", and a blank text leaves the content
            // alone.
            std::string word;
            if (in >> word) _content = word;
        } else if constexpr (std::is_same_v<T, bool>) {
            std::string word;
            in >> word;
            // Only the exact word "true" sets it; "TRUE", "1" and a blank text give false.
            _content = word == "true";
        } else if constexpr (std::is_arithmetic_v<T>) {
            // Extraction stores 0 for a text without a number and the nearest limit for
            // one out of range; it stores nothing when only blanks are left.
            in >> _content;
        }
    }

    std::unique_ptr<DataInternalBase> clone() const override {
        return std::make_unique<DataInternal>(*this);
    }

    // Text is not parsed here: a string holder with "42" gives 0.
    long long getNumber() const override {
        if constexpr (std::is_same_v<T, Number>)
            return _content;
        else if constexpr (std::is_same_v<T, Decimal>)
            return SaturatingTruncate<long long>(_content);
        else if constexpr (std::is_same_v<T, Boolean>)
            return _content ? 1 : 0;
        else
            return 0;
    }

    double getDecimal() const override {
        if constexpr (std::is_same_v<T, Number>)
            return static_cast<double>(_content);
        else if constexpr (std::is_same_v<T, Decimal>)
            return _content;
        else if constexpr (std::is_same_v<T, Boolean>)
            return _content ? 1.0 : 0.0;
        else
            return 0.0;
    }

    // A Number is true from 1 up and a Decimal above 0, so -3 is false and 0.5 is true.
    bool getBoolean() const override {
        if constexpr (std::is_same_v<T, Number>)
            return _content >= 1;
        else if constexpr (std::is_same_v<T, Decimal>)
            return _content > 0.0;
        else if constexpr (std::is_same_v<T, Boolean>)
            return _content;
        else
            return false;
    }

    std::tm getDateTime() const override {
        // is_base_of also holds for DateTime itself, so one branch serves the three time types.
        if constexpr (std::is_base_of_v<DateTime, T>)
            return _content._time;
        else
            return std::tm();
    }

    T _content;  ///< the value
};

}  // namespace Descriptor
}  // namespace Tarvinox
