#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "radios/GpioCodec.h"
#include "radios/ModelRs232Decoder.h"
#include "radios/RadioManager.h"

namespace nox {

/// Pattern tables of the Motorola front-panel frames: display text (FF 34 00 count),
/// clear frames, status and icon frames (F5 30, F5 35).
Rs232Decoder::Patterns gm380PatternsInit();
Rs232Decoder::Patterns gm360PatternsInit();
Rs232Decoder::Patterns gm1280PatternsInit();

using GM360Rs232Decoder = ModelRs232Decoder<RadioType::GM360, gm360PatternsInit>;
using GM380Rs232Decoder = ModelRs232Decoder<RadioType::GM380, gm380PatternsInit>;
// The GM-660 sends the frames of the GM-360.
using GM660Rs232Decoder = ModelRs232Decoder<RadioType::GM660, gm360PatternsInit>;
using GM1280Rs232Decoder = ModelRs232Decoder<RadioType::GM1280, gm1280PatternsInit>;

/// What tells one Motorola model from the others.
struct GmModel {
    RadioType type;
    int displayRows;
    const char* name;
    /// The display is read through the gateway's front-panel emulation rather than
    /// the radio's frame buffer.
    bool frontPanelDisplay;
};

/// The Motorola GM family: key presses go to the radio as pairs of front-panel frames.
class GmRadioManager : public RadioManager {
public:
    /// A front-panel key frame: 50 F4 24, the radio's key byte, 1 press / 0 release, 00,
    /// and the complement of the low byte of the sum of bytes 1 to 5.
    using KeyFrame = std::array<std::uint8_t, 7>;

    int getSerialPort() const override { return 0; }
    int getDisplayRowsNumber() const override { return model_.displayRows; }
    std::uint16_t getProducerId() const override { return 0; }
    std::uint16_t getModelId() const override { return static_cast<std::uint16_t>(model_.type); }
    const char* getModelName() const override { return model_.name; }

    ReturnValue requestRadioData(RadioQuery query, SerialGMFrontEmuGetDisplay* display) const override;
    /// Refuses a key code the radio has no key for with (Error, NoState), and a call
    /// that neither presses nor releases with (Refused, NoState); otherwise the result
    /// of the front-panel request.
    ReturnValue sendPressKey(std::uint8_t key, bool press, bool release) const override;
    std::uint8_t convertCharToWindows1250(std::uint8_t character) override;
    ReturnValue setRadioOnOff(bool on) override { return setPowerLine(on); }

    /// The radio's key byte for a key code, or nothing for a code the radio lacks.
    static std::optional<std::uint8_t> radioKeyByte(std::uint8_t keyCode) noexcept;
    static KeyFrame keyFrame(std::uint8_t radioKey, bool press) noexcept;

protected:
    GmRadioManager(RadioLink& link, const GmModel& model, std::unique_ptr<GpioCodec> codec,
                   std::unique_ptr<Rs232Decoder> decoder);

private:
    const GmModel& model_;
};

class GM360RadioManager final : public GmRadioManager {
public:
    explicit GM360RadioManager(RadioLink& link);
};

class GM380RadioManager final : public GmRadioManager {
public:
    explicit GM380RadioManager(RadioLink& link);
};

class GM660RadioManager final : public GmRadioManager {
public:
    explicit GM660RadioManager(RadioLink& link);
};

class GM1280RadioManager final : public GmRadioManager {
public:
    explicit GM1280RadioManager(RadioLink& link);
};

}  // namespace nox
