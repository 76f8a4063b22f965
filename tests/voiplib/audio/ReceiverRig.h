#pragma once

// A receiver's surroundings as a gateway link has them: a command channel to
// the gateway emulator, a running RTP session on 127.0.0.1 and an outside RTP
// peer that sends the gateway's packets to it; the receiver is built on them.

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "GatewayEmulator.h"
#include "RtpTestPeer.h"
#include "link/NoxVoIPCommStream.h"
#include "nox/AudioRenderer.h"
#include "nox/RtpVoIPSession.h"
#include "nox/VoIPReceiver.h"

namespace nox::test {

using Bytes = std::vector<std::uint8_t>;

/// The receiver with its graph opened up for tests.
class InspectableReceiver final : public VoIPReceiver {
public:
    using VoIPReceiver::VoIPReceiver;
    using VoIPController::controlEvent;
    using VoIPController::graph;

    /// Whether the graph holds an element of that name.
    bool hasElement(const char* name) const;
    /// A property of the element of that name, read as `T`.
    template <typename T>
    T property(const char* element, const char* name) const;
};

class ReceiverRig {
public:
    /// A session of payload `type` (codes that no session runs with leave it stopped).
    explicit ReceiverRig(VoIPDataType::DataType type);
    ~ReceiverRig();

    /// A receiver on the rig's channel and session (either left out on request).
    std::unique_ptr<InspectableReceiver> makeReceiver(AudioRenderer renderer, bool withChannel = true,
                                                      bool withSession = true);

    /// Sends one 20 ms packet from the outside peer.
    void send(std::span<const std::uint8_t> payload);
    /// Sends `packets` now, without pacing, and waits until the session queued them.
    bool sendQueued(const std::vector<Bytes>& packets);

    RtpVoIPSession& session() { return session_; }
    NoxVoIPCommStream* channel() { return channel_.get(); }

private:
    gateway::GatewayEmulator emulator_;
    std::unique_ptr<NoxVoIPCommStream> channel_;
    RtpVoIPSession session_;
    UdpPeer gateway_;
    std::uint16_t sequence_ = 0;
    std::uint32_t timestamp_ = 0;
};

/// A 20 ms payload of every packet, made of `pcm` (8000 Hz) by GStreamer's own
/// encoder of `type`, as the gateway sends it.
std::vector<Bytes> encodePackets(VoIPDataType::DataType type, std::span<const std::int16_t> pcm);

}  // namespace nox::test
