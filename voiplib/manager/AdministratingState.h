#pragma once

#include <cstddef>

#include "manager/ConnectedState.h"

namespace nox {

/// Logged in as an administrator: every logged-in request, and the gateway's
/// administration. Each request waits for its answer under the state lock (except the
/// pass-through data) and reports in the state word Administrating.
class AdministratingState : public ConnectedState {
public:
    using ConnectedState::ConnectedState;

    /// More accounts than this in one user list are not taken from the gateway.
    static constexpr int MaxListedUsers = 1024;
    /// Byte offsets in the main configuration record.
    static constexpr std::size_t ConfigModelIdOffset = 172;
    static constexpr std::size_t ConfigSignedFieldOffset = 116;

    ReturnValue accessServerParameter(ParameterOpData& data) override;
    ReturnValue upgradeServer(const FlashUpgradeData& upgrade) override;
    ReturnValue iterateServerUsers(UserListCallback callback, void* context) override;
    ReturnValue getMainConfig(MainConfig& config) override;
    ReturnValue saveMainConfig(const MainConfig& config) override;
    ReturnValue addUser(const std::string& login, const std::string& password,
                        const Privileges& privileges) override;
    ReturnValue deleteUser(const std::string& login) override;
    ReturnValue alterUser(const std::string& login, const std::string& password,
                          const Privileges& privileges) override;
    ReturnValue sendRestart() override;
    ReturnValue changeSerialMode(int port, SerialMode mode) override;
    ReturnValue sendPassThroughData(int port, const std::uint8_t* data, int length) override;

private:
    /// A request and its answer: whether the request was written whole, and the answer
    /// (NoAnswer when it was not written or none came).
    struct Exchange {
        bool written = false;
        Packet answer;
    };
    Exchange exchange(const Packet& request);
    /// The next answer on the channel, NoAnswer without one.
    Packet nextAnswer();
    /// Acknowledged: Done; refused with reason 1: Refused; anything else: Error.
    ReturnValue commonRule(const Packet& request);
};

}  // namespace nox
