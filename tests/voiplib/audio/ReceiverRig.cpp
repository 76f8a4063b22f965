/*
 * Sets up what a receiver needs on the loopback address and feeds it packets. The rig connects a
 * command channel to the emulator, runs an RTP session that listens to one outside peer, and lends
 * both to the receivers it makes, so it must outlive them. Payloads come from a real GStreamer
 * encoder and travel from the peer to the session's local port. The receiver's graph can then be
 * inspected by element name.
 */
#include "ReceiverRig.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "AudioSignals.h"
#include "MediaTypes.h"
#include "TestPipeline.h"

namespace nox::test {

bool InspectableReceiver::hasElement(const char* name) const {
    if (!graph()) return false;
    GstElement* element = gst_bin_get_by_name(GST_BIN(graph()), name);
    if (element) gst_object_unref(element);
    // The lookup returned a reference of its own, already given back; the pointer is only compared
    // with null here, not followed.
    return element != nullptr;
}

// g_object_get writes through the pointer, so T must have the size of the property's type. Without
// a graph or element the result is zero, which looks the same as a property that is zero.
template <typename T>
T InspectableReceiver::property(const char* element, const char* name) const {
    T value{};
    GstElement* found = graph() ? gst_bin_get_by_name(GST_BIN(graph()), element) : nullptr;
    if (found) {
        g_object_get(found, name, &value, nullptr);
        gst_object_unref(found);
    }
    return value;
}

// The template's body is in this source file, so each type the tests read needs an instantiation
// here, or they will not link.
template float InspectableReceiver::property<float>(const char*, const char*) const;
template int InspectableReceiver::property<int>(const char*, const char*) const;

ReceiverRig::ReceiverRig(VoIPDataType::DataType type)
    : channel_(NoxVoIPCommStream::create(emulator_.address(), emulator_.port(), false)),
      session_(ipv4("127.0.0.1"), 0) {
    EXPECT_TRUE(channel_ && channel_->isConnected());
    session_.setDataType(VoIPDataType(type));
    session_.startRunning();
    // Its address is the only one the session takes packets from.
    session_.addDestination(ipv4("127.0.0.1"), gateway_.port());
}

// Closes the channel while the emulator and the session are still alive; it is null if it could
// not be created.
ReceiverRig::~ReceiverRig() {
    if (channel_) channel_->close();
}

std::unique_ptr<InspectableReceiver> ReceiverRig::makeReceiver(AudioRenderer renderer, bool withChannel,
                                                                bool withSession) {
    return std::make_unique<InspectableReceiver>("dispatcher", "secret", withChannel ? channel_.get() : nullptr,
                                                 withSession ? &session_ : nullptr, renderer);
}

void ReceiverRig::send(std::span<const std::uint8_t> payload) {
    RtpFields fields;
    fields.sequenceNumber = sequence_++;
    fields.timestamp = timestamp_;
    // 160 ticks are 20 ms at 8000 Hz, so packets carry 0, 160, 320 whatever the size of their
    // coded payload.
    timestamp_ += 160;
    fields.ssrc = 0x4F524341;
    fields.payload.assign(payload.begin(), payload.end());
    gateway_.sendTo(buildRtp(fields), static_cast<std::uint16_t>(session_.getLocalPort()));
}

bool ReceiverRig::sendQueued(const std::vector<Bytes>& packets) {
    // Read before sending: with 4 packets counted and 3 sent, the wait is for 7.
    const int before = session_.getPacketsCount();
    for (const Bytes& packet : packets) send(packet);
    return waitFor([&] { return session_.getPacketsCount() >= before + static_cast<int>(packets.size()); });
}

std::vector<Bytes> encodePackets(VoIPDataType::DataType type, std::span<const std::int16_t> pcm) {
    // The gateway's Speex frames are 20 bytes: 8 kbit/s narrowband.
    const char* encoder = type == VoIPDataType::Alaw ? "alawenc" : type == VoIPDataType::Gsm ? "gsmenc"
                                                                                             : "speexenc quality=4";
    TestPipeline encode(std::string("appsrc name=src format=time caps=\"") + media::kPcm8000TemplateCaps +
                        "\" ! " + encoder + " ! appsink name=sink sync=false");
    encode.setState(GST_STATE_PLAYING);
    constexpr std::size_t kFrame = 160;
    // Only whole frames are encoded: 400 samples give two, and the last 80 are dropped.
    for (std::size_t at = 0; at + kFrame <= pcm.size(); at += kFrame) {
        const Bytes bytes = toS16LE(pcm.subspan(at, kFrame));
        // The time follows from the sample position: at = 320 gives 40 ms.
        encode.push(bytes, at * GST_SECOND / 8000, 20 * GST_MSECOND);
    }
    // Lets the encoder finish, so that the loop below ends once the last packet has been pulled.
    encode.endOfStream();
    std::vector<Bytes> packets;
    while (auto buffer = encode.pull(2 * GST_SECOND)) packets.push_back(buffer->bytes);
    // A Speex stream begins with its header and comment packets; the gateway sends none.
    if (type == VoIPDataType::Speex && packets.size() >= 2) packets.erase(packets.begin(), packets.begin() + 2);
    return packets;
}

}  // namespace nox::test
