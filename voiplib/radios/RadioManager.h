#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "nox/Packet.h"
#include "nox/RadioLink.h"
#include "nox/RadioQuery.h"
#include "nox/Records.h"
#include "nox/ReturnValue.h"
#include "radios/GpioCodec.h"
#include "radios/Rs232DataBuffer.h"
#include "radios/Rs232Decoder.h"

namespace nox {

/// The adapter between one link manager and the model of radio wired to its gateway.
/// It decodes the gateway's GPIO notices and the radio's serial traffic into the
/// manager's radio properties, tells the manager's listeners, reports the outcome of a
/// firmware upgrade, and turns display requests, key presses and power switching into
/// the model's gateway requests.
///
/// The adapter has no lock of its own: every call runs under the manager's state lock.
class RadioManager {
public:
    /// The radio's block of the gateway's main configuration, as the model needs it.
    struct RadioManagerConfig {
        std::uint32_t gpioSetup = 0x41FE;
        std::int32_t setupValue = -153;
        /// Byte 2 is the bit number of the squelch input line, NoLine for a model without one.
        std::array<std::uint8_t, 4> lineBytes{1, 0, NoLine, 0};
        SerialParams serialA{9600, 'n', 1};
        SerialParams serialB{0xFFFFFFFF, 'n', 1};

        static constexpr std::uint8_t NoLine = 0xFF;
        static constexpr std::size_t Size = 24;
        /// Where the block goes in the main configuration record.
        static constexpr std::size_t MainConfigOffset = 126;

        /// The block as the gateway reads it: little-endian, packed.
        std::array<std::uint8_t, Size> toBytes() const;
        /// Overwrites the block's bytes of a main configuration record.
        void writeTo(MainConfig& config) const;

        bool operator==(const RadioManagerConfig&) const = default;
    };

    /// Room for the radio's serial bytes between decodes.
    static constexpr int SerialBufferSize = 8192;

    RadioManager(const RadioManager&) = delete;
    RadioManager& operator=(const RadioManager&) = delete;
    virtual ~RadioManager();

    /// The gateway serial port the radio is wired to.
    virtual int getSerialPort() const = 0;
    /// Text rows of the radio's display.
    virtual int getDisplayRowsNumber() const = 0;
    /// 0 Motorola, 1 Kenwood.
    virtual std::uint16_t getProducerId() const = 0;
    /// The RadioType number.
    virtual std::uint16_t getModelId() const = 0;
    virtual const char* getModelName() const = 0;

    /// Asks the gateway for the radio's GPIO state or display; `display` (which may be
    /// null) receives a display that the gateway answers with at once.
    virtual ReturnValue requestRadioData(RadioQuery query, SerialGMFrontEmuGetDisplay* display) const;
    /// Presses and/or releases one of the radio's keys.
    virtual ReturnValue sendPressKey(std::uint8_t key, bool press, bool release) const;
    /// The code page 1250 character of a radio display character; a byte with no
    /// character there becomes '?'.
    virtual std::uint8_t convertCharToWindows1250(std::uint8_t character);
    /// Switches the radio's power.
    virtual ReturnValue setRadioOnOff(bool on);

    const RadioManagerConfig& getRadioConfig() const noexcept { return config_; }

    /// Handles a GPIO notice (502), serial data from the radio (203) or the upgrade's
    /// outcome (504); false for any other type, for a notice dropped because the link
    /// cannot take it, and for a failure inside. Nothing is thrown.
    bool processPacket(const Packet& packet) noexcept;

protected:
    /// The codec and the decoder may be absent; notices they would handle are then
    /// dropped. The configuration block follows from the codec's input lines and the
    /// stop bits of the radio's serial line.
    RadioManager(RadioLink& link, std::unique_ptr<GpioCodec> codec, std::unique_ptr<Rs232Decoder> decoder,
                 std::uint8_t serialStopBits = 1);

    RadioLink& getLink() const noexcept { return link_; }

    /// Drives the power line: low powers the radio on.
    ReturnValue setPowerLine(bool on) const;

    bool processGpio(const Packet& packet);
    bool processRs232(const Packet& packet);
    bool processUpgrade(const Packet& packet);

private:
    bool linkTakesNotices() const;
    /// Merges a decode into the manager's set and tells the listeners.
    bool publish(const RadioProperties& decoded);

    RadioLink& link_;
    Rs232DataBuffer buffer_{SerialBufferSize};
    std::unique_ptr<GpioCodec> codec_;
    std::unique_ptr<Rs232Decoder> decoder_;
    RadioManagerConfig config_;
};

/// The code page 1250 character itself, or '?' for the five values the code page
/// leaves undefined.
constexpr std::uint8_t definedCp1250OrQuestionMark(std::uint8_t character) noexcept {
    switch (character) {
        case 0x81:
        case 0x83:
        case 0x88:
        case 0x90:
        case 0x98:
            return '?';
        default:
            return character;
    }
}

}  // namespace nox
