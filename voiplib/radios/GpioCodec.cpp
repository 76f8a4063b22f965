#include "radios/GpioCodec.h"

namespace nox {

GpioCodec::~GpioCodec() = default;

GpioPinsState GpioCodec::code(const RadioProperties& properties) const {
    std::uint32_t mask = 0;
    std::uint32_t value = 0;
    for (const GpioPinDesc& row : outputs_) {
        if (!properties.isValueSet(row.getProperty())) {
            continue;
        }
        const auto line = static_cast<std::uint32_t>(row.getPin());
        mask |= line;
        // High when the property is true on an active-high line or false on an active-low one.
        if (properties.getValue(row.getProperty()).getBoolean() == (row.getState() == GpioState::ActiveHigh)) {
            value |= line;
        }
    }
    return {mask, value};
}

RadioProperties GpioCodec::decode(const GpioPinsState& state) const {
    RadioProperties properties;
    for (const GpioPinDesc& row : inputs_) {
        const auto line = static_cast<std::uint32_t>(row.getPin());
        if ((state.getMask() & line) == 0) {
            continue;  // a line the notice does not report, or no line at all
        }
        const bool high = (state.getValue() & line) != 0;
        properties.setValue(row.getProperty(), row.getState() == GpioState::ActiveHigh ? high : !high);
    }
    return properties;
}

}  // namespace nox
