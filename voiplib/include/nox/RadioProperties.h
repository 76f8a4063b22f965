#pragma once

#include <cstddef>
#include <unordered_map>

#include "nox/Export.h"
#include "nox/RadioProperty.h"
#include "nox/RadioPropertyValue.h"

namespace nox {

/// A set of radio properties with unique keys. It owns its values: they are copied
/// in and out. Iteration order is not part of the contract.
class NOX_EXPORT RadioProperties {
public:
    RadioProperties();
    RadioProperties(const RadioProperties&);
    RadioProperties(RadioProperties&&) noexcept;
    RadioProperties& operator=(const RadioProperties&);
    RadioProperties& operator=(RadioProperties&&) noexcept;
    virtual ~RadioProperties();

    /// A copy of the stored value, or an `Invalid` value when the key is absent.
    RadioPropertyValue getValue(RadioProperty key) const;
    /// Inserts the entry, replacing any entry of the same key (whatever its type).
    void setValue(RadioProperty key, const RadioPropertyValue& value);
    /// Whether an entry exists; an entry holding an `Invalid` value counts.
    bool isValueSet(RadioProperty key) const;
    /// Removes the entry; nothing happens when it is absent.
    void remValue(RadioProperty key);
    /// Merges `other` into this set: its entries replace those of the same key, and
    /// keys it does not hold keep their values. Merging never removes a key.
    void add(const RadioProperties& other);
    void clear();

    std::size_t size() const noexcept { return values_.size(); }
    bool empty() const noexcept { return values_.empty(); }

    /// Equal when both hold the same keys with equal values.
    bool operator==(const RadioProperties& other) const;

private:
    std::unordered_map<RadioProperty, RadioPropertyValue> values_;
};

}  // namespace nox
