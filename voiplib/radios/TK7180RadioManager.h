#pragma once

#include <array>
#include <cstdint>

#include "radios/GpioCodec.h"
#include "radios/ModelRs232Decoder.h"
#include "radios/RadioManager.h"

namespace nox {

/// The TK-7180's text frames between STX and ETX: display texts (STX J E) and the
/// status frame (STX J C).
Rs232Decoder::Patterns tk7180PatternsInit();

using TK7180Rs232Decoder = ModelRs232Decoder<RadioType::TK7180, tk7180PatternsInit>;

/// The Kenwood TK-7180: it is asked for its display and pressed its keys in its own
/// text commands, sent to it as serial data.
class TK7180RadioManager final : public RadioManager {
public:
    /// A radio command: STX, three characters, ETX.
    using Command = std::array<std::uint8_t, 5>;
    static constexpr Command DisplayQuery{0x02, 'J', 'E', 'S', 0x03};
    static constexpr Command SecondaryQuery{0x02, 'J', 'I', 'A', 0x03};

    explicit TK7180RadioManager(RadioLink& link);

    int getSerialPort() const override { return 0; }
    int getDisplayRowsNumber() const override { return 1; }
    std::uint16_t getProducerId() const override { return 1; }
    std::uint16_t getModelId() const override { return static_cast<std::uint16_t>(RadioType::TK7180); }
    const char* getModelName() const override { return "Kenwood TK-7180"; }

    ReturnValue requestRadioData(RadioQuery query, SerialGMFrontEmuGetDisplay* display) const override;
    /// Sends the key command on a press; (Refused, NoState) without one. Key codes STX
    /// and ETX would cut the command's frame short and are refused with (Error, NoState).
    ReturnValue sendPressKey(std::uint8_t key, bool press, bool release) const override;
    ReturnValue setRadioOnOff(bool on) override { return setPowerLine(on); }

    /// The key command: STX, '[', '1', the key code, ETX.
    static constexpr Command keyCommand(std::uint8_t key) noexcept { return {0x02, '[', '1', key, 0x03}; }

private:
    ReturnValue sendCommand(const Command& command) const;
};

}  // namespace nox
