/*
 * Holds a boolean, an integer or a string, with type_ telling which member counts. Setters write
 * type_ and that one member and leave the others as they were, so readers must go by type_.
 * Assignments go through the setters or setValues, apart from the move of a string.
 */
#include "nox/RadioPropertyValue.h"

#include <utility>

namespace nox {

RadioPropertyValue::RadioPropertyValue(bool value) : type_(Boolean), boolean_(value) {}

RadioPropertyValue::RadioPropertyValue(int value) : type_(Integer), integer_(value) {}

RadioPropertyValue::RadioPropertyValue(std::string value) : type_(String), string_(std::move(value)) {}

// Without this overload a string literal would convert to bool rather than std::string. The
// pointer must not be null.
RadioPropertyValue::RadioPropertyValue(const char* value) : type_(String), string_(value) {}

RadioPropertyValue::~RadioPropertyValue() = default;

RadioPropertyValue& RadioPropertyValue::operator=(const RadioPropertyValue& other) {
    if (this != &other) {
        setValues(other);
    }
    return *this;
}

RadioPropertyValue& RadioPropertyValue::operator=(RadioPropertyValue&& other) noexcept {
    if (this != &other) {
        // Takes over the string's storage instead of copying it; the source keeps type String with
        // unspecified text. Other types own no storage, so copying them does as well.
        if (other.type_ == String) {
            type_ = String;
            string_ = std::move(other.string_);
        } else {
            setValues(other);
        }
    }
    return *this;
}

RadioPropertyValue& RadioPropertyValue::operator=(bool value) {
    setBoolean(value);
    return *this;
}

RadioPropertyValue& RadioPropertyValue::operator=(int value) {
    setInteger(value);
    return *this;
}

RadioPropertyValue& RadioPropertyValue::operator=(std::string value) {
    setString(std::move(value));
    return *this;
}

RadioPropertyValue& RadioPropertyValue::operator=(const char* value) {
    setString(value);
    return *this;
}

void RadioPropertyValue::setBoolean(bool value) {
    type_ = Boolean;
    boolean_ = value;
}

void RadioPropertyValue::setInteger(int value) {
    type_ = Integer;
    integer_ = value;
}

void RadioPropertyValue::setString(std::string value) {
    type_ = String;
    string_ = std::move(value);
}

void RadioPropertyValue::setValues(const RadioPropertyValue& other) {
    // Copies just the member that other's type selects; an Invalid source changes the type alone.
    type_ = other.type_;
    switch (other.type_) {
    case Boolean: boolean_ = other.boolean_; break;
    case Integer: integer_ = other.integer_; break;
    case String: string_ = other.string_; break;
    case Invalid: break;
    }
}

bool RadioPropertyValue::operator==(const RadioPropertyValue& other) const noexcept {
    // Only the selected member is compared, so leftovers of an earlier type do not matter: an
    // integer 5 that was once a string equals a fresh 5. Boolean true and integer 1 differ, and
    // two Invalid values are equal.
    if (type_ != other.type_) {
        return false;
    }
    switch (type_) {
    case Boolean: return boolean_ == other.boolean_;
    case Integer: return integer_ == other.integer_;
    case String: return string_ == other.string_;
    case Invalid: break;
    }
    return true;
}

}  // namespace nox
