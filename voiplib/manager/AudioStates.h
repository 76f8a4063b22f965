#pragma once

#include "manager/ConnectedState.h"

namespace nox {

/// Logged in as a user, no audio.
class IdleState : public ConnectedState {
public:
    using ConnectedState::ConnectedState;
    ReturnValue startSending() override;
    ReturnValue startReceiving() override;
    ReturnValue startTransmitting() override;
    /// Adds a broadcast server to the running link; no protocol check here.
    ReturnValue addRendererConnection(const std::string& login, const std::string& password, in_addr address,
                                      int port, bool ssl, ShowMsgBox showMsgBox) override;
    ReturnValue removeRendererConnection(const std::string& login, in_addr address, int port) override;
};

/// The gateway's audio is being received.
class ReceivingState : public ConnectedState {
public:
    using ConnectedState::ConnectedState;
    ReturnValue startSending() override;
    ReturnValue startReceiving() override;
    ReturnValue stopReceiving() override;
};

/// This console holds PTT and sends the microphone.
class SendingState : public ConnectedState {
public:
    using ConnectedState::ConnectedState;
    ReturnValue startReceiving() override;
};

/// Transmitter mode: the gateway's audio is relayed to the broadcast servers.
class TransmittingState : public ConnectedState {
public:
    using ConnectedState::ConnectedState;
    ReturnValue stopTransmitting() override;
};

}  // namespace nox
