// A real link manager, logged in as an administrator over its own command channel to a
// gateway in this process that answers each request with the fuzzer's bytes: the
// parameter, user list, main configuration, display and upgrade answers, with notices,
// broken frames and lies about lengths among them. What the manager hands its caller
// must stay inside the records' fields.
//
// Each request has a connection of its own: the gateway logs the manager in, reads the
// request, writes the answer bytes and ends its side of the connection. An answer that
// is short therefore ends in a lost link at once rather than in a reply time-out, and
// an input always means the same exchange, however slow the machine.
//
// Input: u8 protocol minor (1.0 to 1.3), u8 the radio model id of the login answer (ids
// beyond the models leave no adapter), then operations (ManagerOp, modulo its count)
// with their arguments and answer chunks.

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stop_token>
#include <thread>
#include <utility>

#include "FuzzFormats.h"
#include "FuzzInput.h"
#include "wire/Framing.h"
#include "wire/RecordLayouts.h"
#include "nox/VoIPManager.h"

namespace {

using namespace nox;
using fuzz::require;
using fuzz::ManagerOp;

// Requests are the manager's own, answered at once: a wait this long is a fault.
constexpr int IoWaitMs = 5000;
// How often a waiting gateway looks whether it is to stop.
constexpr int PollMs = 20;
constexpr int MaxRequests = 16;
constexpr std::uint32_t MaxDisplayCells = 64;

/// A socket this gateway owns.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool waitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, timeoutMs) == 1;
}

/// The gateway's end of one connection, read by the framing with the gateway's table.
class Connection final : public wire::ByteSource, public wire::ByteSink {
public:
    Connection(Fd fd, std::stop_token stop) : fd_(std::move(fd)), stop_(std::move(stop)) {}

    wire::ReadResult readExactly(std::span<std::uint8_t> into) override {
        std::size_t done = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(IoWaitMs);
        while (done < into.size()) {
            if (stop_.stop_requested() || std::chrono::steady_clock::now() > deadline) {
                return {wire::ReadOutcome::TimedOut, done};
            }
            if (!waitFor(fd_.get(), POLLIN, PollMs)) continue;
            const ssize_t got = ::recv(fd_.get(), into.data() + done, into.size() - done, 0);
            if (got == 0) return {wire::ReadOutcome::Closed, done};
            if (got < 0) return {wire::ReadOutcome::Failed, done};
            done += static_cast<std::size_t>(got);
        }
        return {wire::ReadOutcome::Complete, done};
    }

    bool writeAll(std::span<const std::uint8_t> bytes) override {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            bytes = bytes.subspan(static_cast<std::size_t>(sent));
        }
        return true;
    }

    /// Ends the gateway's side but reads on until the console closes, so that nothing
    /// the console still sends turns the close into a reset that could cost it the
    /// answer it has not read yet.
    void finish() {
        ::shutdown(fd_.get(), SHUT_WR);
        std::array<std::uint8_t, 4096> sink;
        for (int waited = 0; waited < IoWaitMs && !stop_.stop_requested(); waited += PollMs) {
            if (!waitFor(fd_.get(), POLLIN, PollMs)) continue;
            if (::recv(fd_.get(), sink.data(), sink.size(), 0) <= 0) return;
        }
    }

private:
    Fd fd_;
    std::stop_token stop_;
};

class Listener {
public:
    Listener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof local;
        require(fd_.get() >= 0 && ::bind(fd_.get(), reinterpret_cast<sockaddr*>(&local), length) == 0 &&
                ::listen(fd_.get(), 4) == 0 &&
                ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&local), &length) == 0);
        address_ = local.sin_addr;
        port_ = ntohs(local.sin_port);
    }

    Fd accept(const std::stop_token& stop) {
        for (int waited = 0; waited < IoWaitMs && !stop.stop_requested(); waited += PollMs) {
            if (waitFor(fd_.get(), POLLIN, PollMs)) return Fd(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        }
        return Fd{};
    }
    in_addr address() const { return address_; }
    int port() const { return port_; }

private:
    Fd fd_;
    in_addr address_{};
    int port_ = 0;
};

struct Login {
    std::uint16_t protocolMinor = 3;
    std::uint16_t modelId = 0;
};

/// One connection of the gateway: greeting, the administrator's login, then `answer`
/// to the first request after it.
void serve(Listener& listener, const Login& login, std::span<const std::uint8_t> answer, std::stop_token stop) {
    Fd fd = listener.accept(stop);
    if (fd.get() < 0) return;
    Connection connection(std::move(fd), stop);
    wire::writeFrame(connection, wire::makePacket(RecordType::ProtocolInfo,
                                                  ProtocolInfo{.protocolMinor = login.protocolMinor, .protocolMajor = 1}),
                     wire::Peer::Gateway);
    Packet request;
    if (wire::readFrame(connection, wire::Peer::Gateway, request).status != wire::FrameStatus::Record ||
        request.header.type != RecordType::LoginReq) {
        return;
    }
    LoginAck ack;
    ack.privileges.level = 0;
    ack.radioTypeData[1] = login.modelId;
    wire::writeFrame(connection, wire::makePacket(RecordType::LoginAck, ack), wire::Peer::Gateway);
    if (wire::readFrame(connection, wire::Peer::Gateway, request).status == wire::FrameStatus::Record) {
        connection.writeAll(answer);
    }
    connection.finish();
}

/// Takes the manager's notices and display, and looks at every byte it is handed.
class Observer final : public PropertyChangeListener, public SerialPassThroughDataSink {
public:
    void onSetDisplay(const SerialGMFrontEmuGetDisplay& display) override {
        require(display.cellCount <= MaxDisplayCells && display.rowWidth != 0);
    }
    void onPassThroughData(const std::uint8_t* data, int length) override {
        require(length >= 0 && static_cast<std::size_t>(length) <= MaxRecordData);
        fuzz::touch({data, static_cast<std::size_t>(length)});
    }
    void onPassThroughEvent(std::uint32_t) override {}
};

void onUser(const UserListEntry& entry, void*) {
    // The name ends inside its field, whatever the gateway sent.
    require(std::memchr(entry.login.bytes.data(), 0, entry.login.bytes.size()) != nullptr);
}

/// One request with its arguments, and the bytes the gateway answers it with.
struct Step {
    ManagerOp op = ManagerOp::Count;
    ParameterOpData parameter;
    FlashUpgradeData upgrade;
    std::span<const std::uint8_t> answer;
};

Step readStep(fuzz::FuzzInput& in, const std::uint8_t* image) {
    Step step;
    step.op = static_cast<ManagerOp>(in.u8() % static_cast<int>(ManagerOp::Count));
    if (step.op == ManagerOp::Parameter) {
        step.parameter.head.operation = in.u32();
        step.parameter.head.length1 = static_cast<std::int32_t>(in.u32());
        step.parameter.head.length2 = static_cast<std::int32_t>(in.u32());
        const auto bytes = in.chunk();
        std::copy_n(bytes.begin(), std::min(bytes.size(), step.parameter.data.size()), step.parameter.data.begin());
    }
    if (step.op == ManagerOp::Upgrade) {
        for (std::int32_t& section : step.upgrade.sectionSize) section = in.u8();
        step.upgrade.image = image;
    }
    step.answer = in.chunk();
    return step;
}

void request(VoIPManager& manager, Step& step) {
    switch (step.op) {
        case ManagerOp::Parameter: {
            ParameterOpData& data = step.parameter;
            if (manager.accessServerParameter(data).getCode() == Done) {
                const std::int64_t length = std::int64_t{data.head.length1} + data.head.length2;
                require(data.head.length1 >= 0 && data.head.length2 >= 0 &&
                        length <= static_cast<std::int64_t>(MaxRecordData));
            }
            break;
        }
        case ManagerOp::UserList:
            manager.iterateServerUsers(onUser, nullptr);
            break;
        case ManagerOp::MainConfig: {
            MainConfig config;
            manager.getMainConfig(config);
            break;
        }
        case ManagerOp::Display: {
            SerialGMFrontEmuGetDisplay display;
            if (manager.gmFrontEmuGetDisplay(&display).getCode() == Done) {
                require(display.cellCount <= MaxDisplayCells);
            }
            break;
        }
        case ManagerOp::Upgrade:
            manager.upgradeServer(step.upgrade);
            break;
        case ManagerOp::Count:
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Listener listener;
    static const std::array<std::uint8_t, 4 * 255> image{};
    static Observer observer;

    fuzz::FuzzInput in({data, size});
    Login login;
    login.protocolMinor = in.u8() % 4;
    login.modelId = in.u8() % (fuzz::RadioModels + 3);

    VoIPManager manager;
    manager.addListener(&observer);
    manager.setSerialPassThroughDataSink(&observer);
    for (int n = 0; n < MaxRequests && !in.empty(); ++n) {
        Step step = readStep(in, image.data());
        std::jthread gateway([&](std::stop_token stop) { serve(listener, login, step.answer, stop); });
        const ReturnValue connected =
            manager.connect("admin", "secret", listener.address(), listener.port(), false, ShowMsgBox::None,
                            AudioRenderer{}, false, nullptr, nullptr, 0);
        if (connected == ReturnValue(Success, Administrating)) request(manager, step);
        manager.disconnect();
        // The gateway ends once the manager has closed its side.
    }
    manager.setSerialPassThroughDataSink(nullptr);
    manager.removeListener(&observer);
    return 0;
}
