#pragma once

// Gateways for the branch graphs' tests: the control emulator and its RTP side
// together, logins to them as a broadcast connection makes one, and what the
// gateways heard.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "GatewayEmulator.h"
#include "GatewayRtp.h"
#include "link/CommandChannel.h"
#include "nox/VoIPSession.h"

namespace nox::test {

using namespace std::chrono_literals;

/// A gateway of the tests: its login answer names its RTP side's port.
class TestGateway {
public:
    explicit TestGateway(std::int32_t payload = 1, std::string login = "relay", std::string password = "secret",
                         std::uint32_t level = 5);
    /// Fails the test when a packet of the wrong size reached the gateway.
    ~TestGateway();
    TestGateway(const TestGateway&) = delete;
    TestGateway& operator=(const TestGateway&) = delete;

    gateway::GatewayRtp rtp;
    gateway::GatewayEmulator control;
    const std::string login;
    const std::string password;

    /// Host byte order, as the branch graphs take it.
    std::uint32_t hostAddress() const;
    /// The PTT values (1, 0) the console sent, in order.
    std::vector<int> pttSent() const;
    /// Keep-alive requests received so far.
    std::size_t keepAlives() const;
    /// Waits until the PTT records sent end with `value` and none came for `settle`.
    bool waitForPtt(int value, std::chrono::milliseconds limit = 5s) const;

private:
    static gateway::GatewayConfig configFor(std::int32_t payload, std::uint16_t rtpPort, const std::string& login,
                                            const std::string& password, std::uint32_t level);
};

/// A link to a user account, as a broadcast connection makes it: its channel and
/// its running RTP session.
struct TestLink {
    std::unique_ptr<CommandChannel> channel;
    std::unique_ptr<VoIPSession> session;
};

/// Logs in to `gateway`; both null when the handshake failed.
TestLink connectTo(TestGateway& gateway, std::chrono::milliseconds replyWait = 2s);

/// The samples a gateway received in its payload (1 A-law, 2 GSM), decoded.
std::vector<std::int16_t> decodedAudio(const std::vector<gateway::RtpArrival>& packets, int payload);

/// The payload sizes of the packets, in order.
std::vector<std::size_t> payloadSizes(const std::vector<gateway::RtpArrival>& packets);

/// Polls `condition` until it holds or `limit` passed; its last answer.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s);

}  // namespace nox::test
