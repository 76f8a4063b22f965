#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "FrontPanel.h"
#include "nox/Packet.h"
#include "nox/Records.h"

namespace nox::gateway {

/// An account of the emulated gateway.
struct GatewayUser {
    std::string login;
    std::string password;
    Privileges privileges;
    bool operator==(const GatewayUser&) const = default;
};

/// What the emulated gateway says about itself, and the state that requests change.
struct GatewayConfig {
    /// The greeting; protocol 1.3 is the oldest a user login accepts.
    ProtocolInfo greeting{.protocolMinor = 3, .protocolMajor = 1, .softwareMinor = 0, .softwareMajor = 1,
                          .softwareBuild = 1};
    /// Off: the session starts without a greeting (tests of a wrong first answer).
    bool sendGreeting = true;
    std::vector<GatewayUser> users;

    // The login answer, beside the user's privileges.
    std::uint32_t rtpPort = 8000;
    std::array<std::uint8_t, 4> sessionToken{0x12, 0x34, 0x56, 0x78};
    std::int32_t payloadType = 1;  ///< A-law
    std::string deviceName = "Orca gateway emulator";
    std::uint16_t radioModelId = 0;  ///< word 1 of the radio type data

    MainConfig mainConfig;
    SerialGMFrontEmuGetDisplay display;
    /// Named server parameters; "orca.net.mac" is set from `mac` unless given here.
    std::map<std::string, std::vector<std::uint8_t>> parameters;
    std::array<std::uint8_t, 6> mac{0x02, 0x00, 0x5E, 0x00, 0x00, 0x01};
    SerialGetParamsAck serialParams;

    std::uint32_t gpioPins = 0;
    std::uint32_t gpioMask = 0xFFFFFFFF;  ///< the lines a GPIO notice reports
    bool pttOn = false;
    bool squelchOpen = false;
    std::array<SerialMode, 2> serialModes{SerialPassThroughOff, SerialPassThroughOff};

    /// What the radio's front panel shows: sent as the model's serial frames (203) in
    /// answer to a frame-buffer request, a key press and a TK-7180 display query.
    FrontPanelState frontPanel;
    /// The keys pressed on the radio, in order.
    std::vector<FrontPanelKey> keysPressed;

    std::uint32_t upgradeResult = 0;  ///< the result its upgrade notice gives
    bool upgradeNotice = true;        ///< an upgrade ends with the notice
};

/// The name of the parameter that answers with the gateway's MAC address.
inline constexpr const char* MacParameter = "orca.net.mac";

/// What the gateway does in answer to one record.
struct Reply {
    std::vector<Packet> records;  ///< written in this order
    /// Raw bytes the console sends next (a firmware image), to be read before the
    /// answer to them (imageReply).
    std::uint64_t imageBytes = 0;
    /// An upgrade head's image follows, and then its answer: also for an empty image.
    bool imageFollows = false;
};

/// What belongs to one console session rather than to the gateway.
struct SessionState {
    std::string loggedIn;  ///< the login of the session's last successful login
};

/// The gateway's answers to the console's records, and the state they change. Not
/// thread-safe: the emulator serialises its use.
class GatewayModel {
public:
    explicit GatewayModel(GatewayConfig config = {});

    const GatewayConfig& config() const { return config_; }
    GatewayConfig& config() { return config_; }

    /// The greeting record.
    Packet greeting() const;

    /// The answer to a record the console sent in `session`; a record without an
    /// answer (serial and pass-through data) gives none.
    Reply answer(const Packet& request, SessionState& session);
    /// The same, in the model's own single session.
    Reply answer(const Packet& request) { return answer(request, session_); }

    /// The answer once a firmware image has arrived whole: an acknowledgement and, when
    /// configured, the upgrade notice.
    Reply imageReply();

    /// The login of the last successful login of the model's own session, empty before one.
    const std::string& loggedIn() const { return session_.loggedIn; }

    /// The image size of an upgrade head: the four section sizes, each below 1 as 0.
    static std::uint64_t imageSizeOf(const Packet& head);

private:
    Reply login(const Packet& request, SessionState& session);
    Reply userChange(const Packet& request);
    Reply userList() const;
    Reply parameter(const Packet& request) const;
    Reply frontPanelAction(const Packet& request);
    Reply serialToRadio(const Packet& request);
    RadioType radioModel() const { return static_cast<RadioType>(config_.radioModelId); }
    /// The radio's serial traffic, as the gateway forwards it from port `port`.
    Packet radioFrames(std::uint8_t port, const std::vector<std::uint8_t>& frames) const;

    GatewayConfig config_;
    SessionState session_;
};

/// A front-panel action (207) as the console sends it.
Packet frontEmuActionPacket(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second,
                            RadioFrontEmuCommand command);

/// A login as the console sends it.
Packet loginRequest(std::string_view login, std::string_view password);
/// Serial traffic (203, 204) with its data, as either end sends it.
Packet serialDataPacket(std::int32_t type, std::uint8_t port, std::span<const std::uint8_t> data);
/// A configuration upload (206) with its data.
Packet uploadConfigPacket(std::uint8_t port, std::span<const std::uint8_t> data);

}  // namespace nox::gateway
