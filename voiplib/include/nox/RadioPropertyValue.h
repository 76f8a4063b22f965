#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "nox/Export.h"

namespace nox {

/// One radio property's value: a boolean, an integer or a string of bytes. Only the
/// member named by the type is meaningful; the getters do not check the type, so
/// callers test it first.
class NOX_EXPORT RadioPropertyValue {
public:
    enum DataType : std::int32_t {
        Invalid = 0,
        Boolean = 1,
        Integer = 2,
        String = 3,
    };

    /// An `Invalid` value whose members read false, 0 and empty.
    RadioPropertyValue() = default;
    RadioPropertyValue(bool value);
    RadioPropertyValue(int value);
    /// The string may hold any bytes, 0 and 0xFF included.
    RadioPropertyValue(std::string value);
    RadioPropertyValue(const char* value);
    // A pointer must never turn into a boolean value by accident.
    template <typename T>
    RadioPropertyValue(T*) = delete;
    RadioPropertyValue(std::nullptr_t) = delete;

    RadioPropertyValue(const RadioPropertyValue&) = default;
    RadioPropertyValue(RadioPropertyValue&&) noexcept = default;
    /// Copies the type and the member of that type; the others keep what they held.
    RadioPropertyValue& operator=(const RadioPropertyValue& other);
    RadioPropertyValue& operator=(RadioPropertyValue&& other) noexcept;
    RadioPropertyValue& operator=(bool value);
    RadioPropertyValue& operator=(int value);
    RadioPropertyValue& operator=(std::string value);
    RadioPropertyValue& operator=(const char* value);
    virtual ~RadioPropertyValue();

    bool isValid() const noexcept { return type_ != Invalid; }
    bool isBoolean() const noexcept { return type_ == Boolean; }
    bool isInteger() const noexcept { return type_ == Integer; }
    bool isString() const noexcept { return type_ == String; }
    DataType getDataType() const noexcept { return type_; }

    bool getBoolean() const noexcept { return boolean_; }
    int getInteger() const noexcept { return integer_; }
    const std::string& getString() const noexcept { return string_; }

    explicit operator bool() const noexcept { return boolean_; }
    explicit operator int() const noexcept { return integer_; }
    explicit operator const std::string&() const noexcept { return string_; }

    /// Each setter also makes its member the meaningful one.
    void setBoolean(bool value);
    void setInteger(int value);
    void setString(std::string value);

    /// Equal when the types are equal and so are the members of that type.
    bool operator==(const RadioPropertyValue& other) const noexcept;

protected:
    /// Copies the type and the member of that type.
    void setValues(const RadioPropertyValue& other);

private:
    DataType type_ = Invalid;
    bool boolean_ = false;
    std::int32_t integer_ = 0;
    std::string string_;
};

}  // namespace nox
