#pragma once
// The fourth administration page: restarting the gateway, and showing its versions,
// build and Ethernet MAC address (the greeting of the login and a named parameter).

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

#include "AdminPropertyPage.h"
#include "nox/Records.h"

namespace orca::admin {

class CRemoteOperationsPropertyPage : public CAdminPropertyPage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 162;
    static constexpr int kCaptionId = 169;
    static constexpr int kListIconId = 161;

    enum ControlId : int {
        kIdRestartGroup = 1108,
        kIdRestart = 1105,
        kIdRestartText = 1106,
        kIdInformationGroup = 1109,
        kIdInformation = 1107,
        kIdInformationText = 1137,
    };
    static constexpr int kRestartText = 167;
    static constexpr int kInformationText = 201;
    static constexpr int kInformationCaption = 202;
    static constexpr int kOldFirmwareCaption = 203;
    static constexpr int kOldFirmwareText = 204;
    static constexpr int kRestartIconId = 187;
    static constexpr int kButtonIconSize = 48;
    /// The oldest protocol that answers the parameter: 1.2, as major * 65536 + minor.
    static constexpr std::uint32_t kParameterProtocol = 0x10002;
    /// The parameter that holds the MAC address, and the length of its value.
    static constexpr const char* kMacParameter = "orca.net.mac";
    static constexpr std::int32_t kMacLength = 6;

    /// How long the information waits for the parameter's answer; tests shorten it.
    static inline std::atomic<int> parameterWaitMs{6000};

    explicit CRemoteOperationsPropertyPage(CServerConnection& connection);

    void OnInitialUpdate() override;

    /// The parameter request for the MAC address: operation 0, the name with its zero.
    static nox::ParameterOpData MacRequest();
    /// The MAC address in an answer: the value after the name, when exactly 6 bytes.
    static std::optional<std::array<std::uint8_t, 6>> MacOf(const nox::ParameterOpData& answer);
    /// String 201 filled with the greeting's versions and build and the address.
    static QString InformationText(const nox::ProtocolInfo& info, const std::array<std::uint8_t, 6>& mac);

private:
    void onRestart();
    void onInformation();
    void onInformationEnd(const nox::ProtocolInfo& info, bool answered, const nox::ParameterOpData& answer);
    void setWorking(bool working);
};

}  // namespace orca::admin
