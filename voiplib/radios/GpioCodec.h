#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "nox/RadioProperties.h"
#include "nox/RadioProperty.h"
#include "nox/RadioType.h"

namespace nox {

/// The gateway's GPIO lines, each a single bit of the line masks; None is no line.
enum class GpioPin : std::uint32_t {
    None = 0,
    Output2 = 0x02,
    RadioOn = 0x08,
    Aux = 0x10,  ///< the auxiliary output, and as an input the same line read back
    Squelch = 0x400,
    RadioAvailable = 0x800,
};

/// The level at which a line's property is true.
enum class GpioState : std::int32_t {
    ActiveLow = 0,
    ActiveHigh = 1,
};

/// Lines reported by a GPIO notice and their levels (bit set = line high).
class GpioPinsState {
public:
    constexpr GpioPinsState(std::uint32_t mask, std::uint32_t value) noexcept : mask_(mask), value_(value) {}

    constexpr std::uint32_t getMask() const noexcept { return mask_; }
    constexpr std::uint32_t getValue() const noexcept { return value_; }

    friend constexpr bool operator==(const GpioPinsState&, const GpioPinsState&) = default;

private:
    std::uint32_t mask_;
    std::uint32_t value_;
};

/// One row of a model's pin table: which property a line carries, and at which level.
class GpioPinDesc {
public:
    constexpr GpioPinDesc(GpioPin pin, GpioState state, RadioProperty property) noexcept
        : pin_(pin), state_(state), property_(property) {}

    constexpr GpioPin getPin() const noexcept { return pin_; }
    constexpr GpioState getState() const noexcept { return state_; }
    constexpr RadioProperty getProperty() const noexcept { return property_; }
    constexpr void setPin(GpioPin pin) noexcept { pin_ = pin; }
    constexpr void setState(GpioState state) noexcept { state_ = state; }
    constexpr void setProperty(RadioProperty property) noexcept { property_ = property; }

private:
    GpioPin pin_;
    GpioState state_;
    RadioProperty property_;
};

using GpioPinTable = std::span<const GpioPinDesc>;

/// Input lines of the models that read the squelch line, and of those that have none.
inline constexpr std::array<GpioPinDesc, 3> SquelchLineInputPins{{
    {GpioPin::Squelch, GpioState::ActiveLow, RadioProperty::SquelchActivated},
    {GpioPin::RadioAvailable, GpioState::ActiveHigh, RadioProperty::RadioAvailable},
    {GpioPin::Aux, GpioState::ActiveHigh, RadioProperty::AuxState},
}};
inline constexpr std::array<GpioPinDesc, 3> NoSquelchLineInputPins{{
    {GpioPin::None, GpioState::ActiveLow, RadioProperty::SquelchActivated},
    {GpioPin::RadioAvailable, GpioState::ActiveHigh, RadioProperty::RadioAvailable},
    {GpioPin::Aux, GpioState::ActiveHigh, RadioProperty::AuxState},
}};
/// Output lines, the same for every model.
inline constexpr std::array<GpioPinDesc, 3> ModelOutputPins{{
    {GpioPin::RadioOn, GpioState::ActiveLow, RadioProperty::RadioOn},
    {GpioPin::Output2, GpioState::ActiveLow, RadioProperty::Output2},
    {GpioPin::Aux, GpioState::ActiveHigh, RadioProperty::Aux},
}};

/// Turns GPIO notices into radio properties and properties into line levels, by the
/// pin tables of one radio model.
class GpioCodec {
public:
    GpioCodec(const GpioCodec&) = delete;
    GpioCodec& operator=(const GpioCodec&) = delete;
    virtual ~GpioCodec();

    RadioType getRadioType() const noexcept { return type_; }
    GpioPinTable getInputPinDescs() const noexcept { return inputs_; }
    GpioPinTable getOutputPinDescs() const noexcept { return outputs_; }

    /// The output lines that the set's properties name, at the levels they ask for.
    virtual GpioPinsState code(const RadioProperties& properties) const;
    /// A boolean property for every input line that the notice reports.
    virtual RadioProperties decode(const GpioPinsState& state) const;

protected:
    GpioCodec(RadioType type, GpioPinTable inputs, GpioPinTable outputs) noexcept
        : type_(type), inputs_(inputs), outputs_(outputs) {}

private:
    RadioType type_;
    GpioPinTable inputs_;
    GpioPinTable outputs_;
};

/// The codec of one model: its type and whether it reads the squelch line.
template <RadioType Type, bool HasSquelchLine>
class ModelGpioCodec final : public GpioCodec {
public:
    static constexpr GpioPinTable InputPinDescs{HasSquelchLine ? SquelchLineInputPins : NoSquelchLineInputPins};
    static constexpr GpioPinTable OutputPinDescs{ModelOutputPins};

    ModelGpioCodec() noexcept : GpioCodec(Type, InputPinDescs, OutputPinDescs) {}
};

using GM360GpioCodec = ModelGpioCodec<RadioType::GM360, true>;
using GM380GpioCodec = ModelGpioCodec<RadioType::GM380, true>;
using GM660GpioCodec = ModelGpioCodec<RadioType::GM660, false>;
using GM1280GpioCodec = ModelGpioCodec<RadioType::GM1280, false>;
using TK7180GpioCodec = ModelGpioCodec<RadioType::TK7180, true>;

}  // namespace nox
