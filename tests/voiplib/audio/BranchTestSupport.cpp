/*
 * Joins an emulated control server and an RTP receiver into one gateway, logs test clients in to
 * it and turns the traffic it recorded into values a test can compare. The RTP side comes up
 * first, because its port is part of the login configuration the control side is built with. A
 * login opens a channel, runs the handshake on it and yields both halves of the link or neither.
 * Waiting is done by polling the recorded traffic until a condition holds or a limit passes.
 */
#include "BranchTestSupport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <thread>

#include "GsmDecoder.h"
#include "link/NoxVoIPCommStream.h"
#include "link/LoginHandshake.h"
#include "wire/RecordLayouts.h"

namespace nox::test {

// Static, because it runs in the constructor's initialiser list, before the control emulator
// exists.
gateway::GatewayConfig TestGateway::configFor(std::int32_t payload, std::uint16_t rtpPort, const std::string& login,
                                              const std::string& password, std::uint32_t level) {
    gateway::GatewayConfig config;
    config.payloadType = payload;
    config.rtpPort = rtpPort;
    config.users.push_back({login, password, Privileges{level, 0, 0}});
    return config;
}

namespace {

gateway::EmulatorTimeouts emulatorTimeouts() {
    gateway::EmulatorTimeouts timeouts;
    timeouts.poll = 10ms;
    return timeouts;
}

}  // namespace

// The order of the members matters: rtp must exist before its port is read, and control takes its
// copy of the login and password from the parameters before they are moved into the members.
TestGateway::TestGateway(std::int32_t payload, std::string login, std::string password, std::uint32_t level)
    : rtp(),
      control(configFor(payload, rtp.port(), login, password, level), std::nullopt, 0, emulatorTimeouts()),
      login(std::move(login)),
      password(std::move(password)) {
    rtp.expectPayloadBytes(gateway::packetPayloadBytes(payload));
}

// Checking here covers each test that uses a gateway without a call of its own. ADD_FAILURE
// records the failure without returning, so it can be used in a destructor.
TestGateway::~TestGateway() {
    const auto wrong = rtp.wrongSizes();
    if (wrong.empty()) return;
    testing::Message sizes;
    for (std::size_t size : wrong) sizes << ' ' << size;
    ADD_FAILURE() << login << " received " << wrong.size() << " packets of the wrong size:" << sizes;
}

std::uint32_t TestGateway::hostAddress() const { return ntohl(control.address().s_addr); }

std::vector<int> TestGateway::pttSent() const {
    std::vector<int> values;
    for (const Packet& record : control.received()) {
        if (record.header.type == RecordType::SetPtt) values.push_back(wire::decodeBody<SetPtt>(record).state);
    }
    return values;
}

std::size_t TestGateway::keepAlives() const {
    std::size_t count = 0;
    for (const Packet& record : control.received()) count += record.header.type == RecordType::SerialGetParamsReq;
    return count;
}

// Only the last record counts: after 1, 0, 1 a wait for 1 succeeds and a wait for 0 goes on. With
// no record yet, neither value matches.
bool TestGateway::waitForPtt(int value, std::chrono::milliseconds limit) const {
    return eventually(
        [&] {
            const auto sent = pttSent();
            return !sent.empty() && sent.back() == value;
        },
        limit);
}

TestLink connectTo(TestGateway& gateway, std::chrono::milliseconds replyWait) {
    CommStreamTimeouts timeouts;
    timeouts.replyWait = replyWait;
    timeouts.readerPoll = 20ms;
    std::unique_ptr<CommandChannel> channel =
        NoxVoIPCommStream::create(gateway.control.address(), gateway.control.port(), false, timeouts);
    if (!channel || !channel->isConnected()) return {};
    UserLink link = connectUserLink(*channel, gateway.login, gateway.password, gateway.control.address(), true);
    // Leaving here destroys the channel too, so a failed login keeps no connection open.
    if (link.result != HandshakeResult::Done) return {};
    return {std::move(channel), std::move(link.session)};
}

std::vector<std::int16_t> decodedAudio(const std::vector<gateway::RtpArrival>& packets, int payload) {
    std::vector<std::int16_t> samples;
    // One decoder serves all the packets, since GSM full rate carries state from frame to frame.
    // For a payload other than 1 or 2 there is no decoder and the result stays empty.
    auto decoder = payload == 2 ? gsm::GsmDecoder::create() : nullptr;
    for (const auto& packet : packets) {
        if (payload == 1) {
            for (const std::uint8_t code : packet.payload) samples.push_back(gateway::alawToLinear(code));
        } else if (decoder) {
            std::vector<std::uint8_t> pcm(gsm::decodedSize(packet.payload.size()));
            const std::size_t bytes = decoder->decode(packet.payload, pcm);
            // Samples are put together low byte first: 0x34, 0x12 gives 0x1234. An odd byte at the
            // end is left out.
            for (std::size_t i = 0; i + 1 < bytes; i += 2) {
                samples.push_back(static_cast<std::int16_t>(pcm[i] | pcm[i + 1] << 8));
            }
        }
    }
    return samples;
}

std::vector<std::size_t> payloadSizes(const std::vector<gateway::RtpArrival>& packets) {
    std::vector<std::size_t> sizes;
    for (const auto& packet : packets) sizes.push_back(packet.payload.size());
    return sizes;
}

// The condition is tried before the deadline is looked at, so it runs at least once even with a
// limit of zero, and once more after the last sleep.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
}

}  // namespace nox::test
