/*
 * Routes a gateway packet by its record type to the GPIO, serial or upgrade handler. The first two
 * decode the record with the model's codec or decoder and pass the result to publish, which merges
 * it into the link's property set and then calls the listeners. The link's busy flag and the
 * serial buffer carry state from one packet to the next. The request methods here are defaults
 * that answer NotAvailable unless a model overrides them.
 */
#include "radios/RadioManager.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "nox/PropertyChangeListener.h"
#include "nox/RadioProperties.h"
#include "wire/LibraryMessages.h"
#include "wire/RecordLayouts.h"

namespace nox {

std::array<std::uint8_t, RadioManager::RadioManagerConfig::Size> RadioManager::RadioManagerConfig::toBytes() const {
    std::array<std::uint8_t, Size> bytes{};
    wire::LeWriter writer{std::span(bytes)};
    // The order of the writes is the block's layout: these three take 12 of the 24 bytes, and the
    // two serial parameter sets follow.
    writer.u32(gpioSetup);
    writer.i32(setupValue);
    writer.array(lineBytes);
    wire::fields(writer, serialA);
    wire::fields(writer, serialB);
    return bytes;
}

void RadioManager::RadioManagerConfig::writeTo(MainConfig& config) const {
    // The block fills bytes 126 to 149, so the record must hold at least 150; the copy below
    // checks no bound itself.
    static_assert(MainConfigOffset + Size <= MainConfig{}.bytes.size());
    const auto bytes = toBytes();
    std::copy(bytes.begin(), bytes.end(), config.bytes.begin() + MainConfigOffset);
}

namespace {

// The bit number of the squelch line among the codec's inputs.
std::uint8_t squelchLineBit(const GpioCodec* codec) {
    if (codec != nullptr) {
        for (const GpioPinDesc& row : codec->getInputPinDescs()) {
            // The mask 0x400 has ten zero bits below its one, which gives 10. A table whose
            // squelch row has pin None matches nothing here and ends in NoLine.
            if (row.getPin() == GpioPin::Squelch) {
                return static_cast<std::uint8_t>(std::countr_zero(static_cast<std::uint32_t>(GpioPin::Squelch)));
            }
        }
    }
    return RadioManager::RadioManagerConfig::NoLine;
}

}  // namespace

RadioManager::RadioManager(RadioLink& link, std::unique_ptr<GpioCodec> codec, std::unique_ptr<Rs232Decoder> decoder,
                           std::uint8_t serialStopBits)
    : link_(link), codec_(std::move(codec)), decoder_(std::move(decoder)) {
    // Reads the member codec_, because the move above has left the parameter codec null.
    config_.lineBytes[2] = squelchLineBit(codec_.get());
    config_.serialA.stopBits = serialStopBits;
}

RadioManager::~RadioManager() = default;

ReturnValue RadioManager::requestRadioData(RadioQuery, SerialGMFrontEmuGetDisplay*) const {
    return {NotAvailable, NoState};
}

ReturnValue RadioManager::sendPressKey(std::uint8_t, bool, bool) const { return {NotAvailable, NoState}; }

std::uint8_t RadioManager::convertCharToWindows1250(std::uint8_t character) {
    return definedCp1250OrQuestionMark(character);
}

ReturnValue RadioManager::setRadioOnOff(bool) { return {NotAvailable, NoState}; }

ReturnValue RadioManager::setPowerLine(bool on) const {
    constexpr auto line = static_cast<std::uint32_t>(GpioPin::RadioOn);
    // The level comes first, then the mask: on sends (0, 0x08) and off sends (0x08, 0x08).
    return link_.setGpioPins(on ? 0 : line, line);
}

bool RadioManager::processPacket(const Packet& packet) noexcept {
    try {
        switch (packet.header.type) {
            case RecordType::AsyncGpioChanged:
                return processGpio(packet);
            case RecordType::SerialSendData:
                return processRs232(packet);
            case RecordType::AsyncUpgradeStatus:
                return processUpgrade(packet);
            default:
                return false;
        }
    } catch (...) {
        return false;
    }
}

bool RadioManager::linkTakesNotices() const {
    return link_.isConnected() && !link_.isBusy() && link_.isBroken() == 0;
}

bool RadioManager::processGpio(const Packet& packet) {
    if (!codec_ || !linkTakesNotices()) {
        return false;
    }
    const auto notice = wire::decodeBody<AsyncGpioChanged>(packet);
    // With a squelch line in the table, mask 0x400 and value 0 decode to SquelchActivated true, as
    // that line is active low.
    return publish(codec_->decode(GpioPinsState(notice.mask, notice.value)));
}

bool RadioManager::processRs232(const Packet& packet) {
    if (!decoder_ || !linkTakesNotices()) {
        return false;
    }
    const auto record = wire::decodeBody<SerialData>(packet);
    // A count beyond the record's data field cannot come from the framing; its bytes
    // would not be the radio's, so none are taken. The decoder still runs, as for an
    // empty record.
    if (record.head.length <= record.data.size()) {
        buffer_.appendData(record.data.data(), record.head.length);
    }
    return publish(decoder_->decode(buffer_));
}

bool RadioManager::publish(const RadioProperties& decoded) {
    RadioProperties& accumulated = link_.getRadioProperties();
    // Merged before the calls, so listeners get the whole set with earlier values, not just this
    // decode. If a listener throws, those after it are not called and the result is false, but the
    // merge stays.
    accumulated.add(decoded);
    try {
        link_.decodePttUserName();
        for (PropertyChangeListener* listener : link_.getPropertyChangeListeners()) {
            if (listener != nullptr) {
                listener->onPropertiesChange(accumulated);
            }
        }
    } catch (...) {
        return false;
    }
    return true;
}

// Does not ask linkTakesNotices, which turns down a busy link: the busy flag is cleared only
// further down, so a refusal would leave it set.
bool RadioManager::processUpgrade(const Packet& packet) {
    const auto status = wire::decodeBody<AsyncUpgradeStatus>(packet);
    const bool succeeded = status.result == 0;
    // The upgrade is over whatever happens to its message.
    link_.setBusy(false);
    const LibraryMessage message =
        composeMessage(link_.getLanguageId(), MessageId::UpgradeFinished, {},
                       succeeded ? MessageId::UpgradeSucceeded : MessageId::UpgradeFailed);
    // This runs on the manager's worker under its state lock: the sink only posts the
    // message, so the link goes on while the operator reads it.
    showMessage(message);
    return succeeded;
}

}  // namespace nox
