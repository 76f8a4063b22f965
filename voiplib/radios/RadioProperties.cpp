/*
 * Keeps at most one value per property key; setting or merging a key again replaces its value.
 */
#include "nox/RadioProperties.h"

namespace nox {

RadioProperties::RadioProperties() = default;
RadioProperties::RadioProperties(const RadioProperties&) = default;
RadioProperties::RadioProperties(RadioProperties&&) noexcept = default;
RadioProperties& RadioProperties::operator=(const RadioProperties&) = default;
RadioProperties& RadioProperties::operator=(RadioProperties&&) noexcept = default;
RadioProperties::~RadioProperties() = default;

RadioPropertyValue RadioProperties::getValue(RadioProperty key) const {
    const auto found = values_.find(key);
    // A missing key yields a default-constructed value and is not inserted; isValueSet tells it
    // from a stored one.
    return found == values_.end() ? RadioPropertyValue() : found->second;
}

void RadioProperties::setValue(RadioProperty key, const RadioPropertyValue& value) {
    values_.insert_or_assign(key, value);
}

bool RadioProperties::isValueSet(RadioProperty key) const { return values_.contains(key); }

void RadioProperties::remValue(RadioProperty key) { values_.erase(key); }

void RadioProperties::add(const RadioProperties& other) {
    if (&other == this) {
        return;
    }
    // Keys that only this set has are kept: merging {Aux: true} into {Aux: false, RadioOn: true}
    // gives {Aux: true, RadioOn: true}.
    for (const auto& [key, value] : other.values_) {
        values_.insert_or_assign(key, value);
    }
}

void RadioProperties::clear() { values_.clear(); }

bool RadioProperties::operator==(const RadioProperties& other) const { return values_ == other.values_; }

}  // namespace nox
