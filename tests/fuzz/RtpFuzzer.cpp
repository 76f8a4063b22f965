// Datagrams of any size and content to a running RTP session over 127.0.0.1, from the
// gateway's address and from one that is not a destination, mixed with the reader's
// calls: the session's parse, its own-packet and address filters, its payload bound
// and its source queues with their bounds in packets and bytes.
//
// The reader's calls wait until the session has taken every datagram sent before
// them: an empty datagram goes last, and once the socket's receive queue is empty the
// session's one receiving thread is past everything that came before it. So an input
// always means the same packets queued, whatever the machine's speed.
//
// Input: u8 payload code (1 + its value modulo 3: A-law, GSM, Speex), then operations
// (RtpOp, modulo its count) with their arguments.

#include <chrono>
#include <cstdlib>
#include <thread>

#include "FuzzFormats.h"
#include "FuzzInput.h"
#include "RtpTestPeer.h"
#include "nox/RtpVoIPSession.h"

namespace {

using namespace nox;
using fuzz::require;
using fuzz::RtpOp;

// The largest datagram UDP over IPv4 carries.
constexpr std::size_t MaxDatagram = 65507;
// Bytes sent before the session must have caught up, well inside a receive buffer.
constexpr std::size_t UnsettledLimit = 96 * 1024;
// A session that takes this long for what is waiting has stopped receiving.
constexpr auto SettleLimit = std::chrono::seconds(5);

class SessionUnderTest {
public:
    explicit SessionUnderTest(VoIPDataType::DataType type)
        : session_(test::ipv4("127.0.0.1"), 0), gateway_("127.0.0.1"), stranger_("127.0.0.2") {
        session_.setDataType(VoIPDataType(type));
        session_.startRunning();
        require(session_.isRunning() && gateway_.isBound() && stranger_.isBound());
        require(session_.addDestination(test::ipv4("127.0.0.1"), gateway_.port()));
        port_ = static_cast<std::uint16_t>(session_.getLocalPort());
    }

    void send(bool fromStranger, std::span<const std::uint8_t> datagram) {
        const std::vector<std::uint8_t> bytes(datagram.begin(), datagram.end());
        try {
            (fromStranger ? stranger_ : gateway_).sendTo(bytes, port_);
        } catch (const std::exception&) {
            return;  // the system did not take it: nothing was sent
        }
        unsettled_ += bytes.size() + 1024;  // what a datagram costs a receive buffer, roughly
        if (unsettled_ > UnsettledLimit) settle();
    }

    /// Returns once the session has handled every datagram sent so far.
    void settle() {
        if (unsettled_ == 0) return;
        gateway_.sendTo({}, port_);
        const auto deadline = std::chrono::steady_clock::now() + SettleLimit;
        while (test::udpReceiveQueueBytes(port_) != 0) {
            require(std::chrono::steady_clock::now() < deadline);
            std::this_thread::yield();
        }
        unsettled_ = 0;
    }

    RtpVoIPSession& session() { return session_; }

private:
    RtpVoIPSession session_;
    test::UdpPeer gateway_;
    test::UdpPeer stranger_;
    std::uint16_t port_ = 0;
    std::size_t unsettled_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput in({data, size});
    const auto type = static_cast<VoIPDataType::DataType>(1 + in.u8() % 3);
    SessionUnderTest rig(type);
    RtpVoIPSession& session = rig.session();
    // What the session may keep: payloads of a few packets of its type, and per source
    // the bytes of a full queue of such packets.
    const auto packetSize = static_cast<std::size_t>(VoIPDataType(type).getPerPacketAudioSize());
    const std::size_t payloadBound = RtpVoIPSession::kMaxPayloadPackets * packetSize;
    const std::size_t queuedBound = RtpVoIPSession::kMaxSources * RtpVoIPSession::kMaxQueuedPackets * packetSize;

    for (int op = 0; op < fuzz::MaxOperations && !in.empty(); ++op) {
        switch (static_cast<RtpOp>(in.u8() % static_cast<int>(RtpOp::Count))) {
            case RtpOp::Datagram: {
                const bool fromStranger = in.flag();
                const auto datagram = in.chunk();
                rig.send(fromStranger, datagram.first(std::min(datagram.size(), MaxDatagram)));
                break;
            }
            case RtpOp::Take: {
                rig.settle();
                const int waiting = session.getPacketsCount();
                VoIPPackagePtr package(session.getData(0));
                require((package != nullptr) == (waiting > 0));
                if (package) {
                    require(package->getDataCount() <= payloadBound);
                    // A packet without payload is an empty package: no data, sequence -1.
                    const bool empty = package->getDataCount() == 0;
                    require(empty == (package->getData() == nullptr));
                    require(empty ? package->getSeqNum() == -1
                                  : package->getSeqNum() >= 0 && package->getSeqNum() <= 0xFFFF);
                    // Every byte of the payload is the session's own copy, and readable.
                    fuzz::touch({package->getData(), package->getDataCount()});
                }
                break;
            }
            case RtpOp::Flush:
                rig.settle();
                session.flushData();
                break;
            case RtpOp::Waiting:
                rig.settle();
                require(session.getPacketsCount() >= 0 &&
                        static_cast<std::size_t>(session.getPacketsCount()) <= RtpVoIPSession::kMaxQueuedPackets);
                require(session.getQueuedBytes() <= queuedBound);
                break;
            case RtpOp::Count:
                break;
        }
    }
    rig.settle();
    return 0;
}
