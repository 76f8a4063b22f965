#pragma once

#include <cstdint>
#include <optional>

#include "nox/ManagerState.h"
#include "nox/Packet.h"
#include "radios/RadioManager.h"

namespace nox {

/// The requests that every logged-in state offers. A manager without a command
/// channel (after a failed keep-alive) answers every request with (Error, NoState)
/// and sends nothing.
class ConnectedState : public ManagerState {
public:
    using ManagerState::ManagerState;

    ReturnValue disconnect() override;
    ReturnValue tryToConnect(const std::string& login, const std::string& password, in_addr address, int port,
                             bool ssl) override;
    ReturnValue testConnection() override;
    ReturnValue getGpioPins(std::uint32_t& pins) override;
    ReturnValue setGpioPins(std::uint32_t value, std::uint32_t mask) override;
    ReturnValue requestRadioData(RadioQuery query, SerialGMFrontEmuGetDisplay* display) override;
    ReturnValue sendPressKey(std::uint8_t key, bool press, bool release) override;
    ReturnValue senderPlay(bool play) override;
    ReturnValue requestPlayback(bool start, bool wait, bool force) override;
    ReturnValue convertToWindows1250(std::string& text) override;
    ReturnValue stopSending() override;
    ReturnValue getSquelchState() override;
    ReturnValue getPttState() override;
    ReturnValue manageSquelch() override;
    ReturnValue deactivateSquelch() override;
    ReturnValue activateSquelch() override;
    ReturnValue deactivateAux() override;
    ReturnValue activateAux() override;
    ReturnValue deactivateRadio() override;
    ReturnValue activateRadio() override;
    ReturnValue sendData(int port, const std::uint8_t* data, int length) override;
    ReturnValue gmFrontEmuAction(const std::uint8_t* first, const std::uint8_t* second, int firstLength,
                                 int secondLength, RadioFrontEmuCommand command) override;
    ReturnValue gmFrontEmuGetDisplay(SerialGMFrontEmuGetDisplay* display) override;
    ReturnValue sendFrameBufferStateReq() override;
    ReturnValue sendFrameBufferStateReqNoDisplay() override;
    ReturnValue sendGpioStateReq() override;

protected:
    /// Shows the radio panel as live; nothing in transmitter mode.
    void activateRadioPanel(bool squelchActivated);
    /// Shows the radio panel as without a radio; nothing in transmitter mode.
    void deactivateRadioPanel();
    /// Sends PTT on and, when the gateway acknowledged it, enters sending with the
    /// sender on. A sender that does not start takes PTT off again.
    ReturnValue keyAndSend(StateId stayIn);
    /// Sends a request with one 32-bit value and answers Success when acknowledged.
    ReturnValue askGateway(std::int32_t type, std::int32_t value);
    /// Serial data (or pass-through data) of `length` bytes for a gateway port; none
    /// for a length outside 0 to 4096 or missing bytes.
    static std::optional<Packet> serialRecord(std::int32_t type, int port, const std::uint8_t* data, int length);

private:
    /// The radio model adapter, or null without one or without a channel to reach it by.
    RadioManager* linkedAdapter();
    /// An acknowledged request: Done, else Error; Error without sending when the
    /// manager has no channel.
    ReturnValue acknowledgedRequest(const Packet& packet);
};

}  // namespace nox
