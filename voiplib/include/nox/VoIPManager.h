#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nox/AsyncPacketsSink.h"
#include "nox/BroadcastServerData.h"
#include "nox/Export.h"
#include "nox/ManagerState.h"
#include "nox/Operations.h"
#include "nox/PlaybackArbiter.h"
#include "nox/PropertyChangeListener.h"
#include "nox/RadioLink.h"
#include "nox/RadioProperties.h"
#include "nox/Records.h"
#include "nox/SerialPassThroughDataSink.h"

namespace nox {

class ManagerCore;
struct ManagerCollaborators;

/// Called once per muted login, in list order, with the list's lock held.
using MutedUserCallback = void (*)(const std::string& login, void* context);
/// Called once per broadcast server, in list order, with the list's lock held; it may
/// change the entry's connected flag.
using BroadcastServerCallback = void (*)(BroadcastServerData& server, void* context);

/// One server link: one gateway, one login. Every operation is forwarded, under the
/// state lock, to the current state. The readers of flags, address, port and login
/// take no state lock: they never wait for a login or a request in progress.
class NOX_EXPORT VoIPManager : public Operations, public RadioLink, private AsyncPacketsSink {
public:
    VoIPManager();
    /// A manager built from the given parts (the library's own where a part is empty).
    explicit VoIPManager(ManagerCollaborators&& parts);
    VoIPManager(const VoIPManager&) = delete;
    VoIPManager& operator=(const VoIPManager&) = delete;
    ~VoIPManager() override;

    // Operations, forwarded to the current state.
    ReturnValue loadRadioManager(std::uint16_t modelId) override;
    ReturnValue connect(const std::string& login, const std::string& password, in_addr address, int port,
                        bool ssl, ShowMsgBox showMsgBox, AudioRenderer renderer, bool transmitterMode,
                        FileNameCallback fileNameCallback, void* callbackContext, int inactivityPeriod) override;
    ReturnValue disconnect() override;
    ReturnValue accessServerParameter(ParameterOpData& data) override;
    ReturnValue tryToConnect(const std::string& login, const std::string& password, in_addr address, int port,
                             bool ssl) override;
    ReturnValue testConnection() override;
    ReturnValue getGpioPins(std::uint32_t& pins) override;
    ReturnValue setGpioPins(std::uint32_t value, std::uint32_t mask) override;
    ReturnValue requestRadioData(RadioQuery query, SerialGMFrontEmuGetDisplay* display) override;
    ReturnValue sendPressKey(std::uint8_t key, bool press, bool release) override;
    ReturnValue senderPlay(bool play) override;
    ReturnValue requestPlayback(bool start, bool wait, bool force) override;
    ReturnValue convertToWindows1250(std::string& text) override;
    ReturnValue startSending() override;
    ReturnValue stopSending() override;
    ReturnValue startReceiving() override;
    ReturnValue stopReceiving() override;
    ReturnValue startTransmitting() override;
    ReturnValue stopTransmitting() override;
    ReturnValue getSquelchState() override;
    ReturnValue getPttState() override;
    ReturnValue manageSquelch() override;
    ReturnValue deactivateSquelch() override;
    ReturnValue activateSquelch() override;
    ReturnValue deactivateAux() override;
    ReturnValue activateAux() override;
    ReturnValue deactivateRadio() override;
    ReturnValue activateRadio() override;
    ReturnValue upgradeServer(const FlashUpgradeData& upgrade) override;
    ReturnValue iterateServerUsers(UserListCallback callback, void* context) override;
    ReturnValue getMainConfig(MainConfig& config) override;
    ReturnValue saveMainConfig(const MainConfig& config) override;
    ReturnValue addUser(const std::string& login, const std::string& password, const Privileges& privileges) override;
    ReturnValue deleteUser(const std::string& login) override;
    ReturnValue alterUser(const std::string& login, const std::string& password,
                          const Privileges& privileges) override;
    ReturnValue sendRestart() override;
    ReturnValue changeSerialMode(int port, SerialMode mode) override;
    ReturnValue sendPassThroughData(int port, const std::uint8_t* data, int length) override;
    ReturnValue sendData(int port, const std::uint8_t* data, int length) override;
    ReturnValue gmFrontEmuAction(const std::uint8_t* first, const std::uint8_t* second, int firstLength,
                                 int secondLength, RadioFrontEmuCommand command) override;
    ReturnValue gmFrontEmuGetDisplay(SerialGMFrontEmuGetDisplay* display) override;
    ReturnValue sendFrameBufferStateReq() override;
    ReturnValue sendFrameBufferStateReqNoDisplay() override;
    ReturnValue sendGpioStateReq() override;
    ReturnValue addRendererConnection(const std::string& login, const std::string& password, in_addr address,
                                      int port, bool ssl, ShowMsgBox showMsgBox) override;
    ReturnValue removeRendererConnection(const std::string& login, in_addr address, int port) override;

    // The manager's own operations.
    /// Frees the receiver's playback lock after its play thread overran.
    virtual ReturnValue releaseVoIPControllerMutex(long code);
    /// Starts (true) or pauses (false) the receiver graph.
    virtual ReturnValue receiverPlay(bool play);
    /// Starts (true) or pauses (false) the transmitter graph.
    virtual ReturnValue transmitterPlay(bool play);

    // The states, for registering ManagerStateListener objects.
    ManagerState& getDisconnected();
    ManagerState& getIdle();
    ManagerState& getReceiving();
    ManagerState& getSending();
    ManagerState& getAdministrating();
    ManagerState& getTransmitting();
    ManagerState& getCurrent();

    // Readers that take no state lock.
    bool isBusy() const override;
    bool isConnected() const override;
    bool isConnectingBroadcast() const;
    bool isPlaying() const;
    bool isPlayingRequested() const;
    bool isSquelchActivated() const;
    bool isTransmitterMode() const;
    int isBroken() const override;
    /// 1 administrator, 0 user, -1 before the first login answer.
    int isAdmin() const;
    bool isSending() const;
    StateId getStateId() const;
    int getPrivilegesLevel() const;
    unsigned int getRadioControlPriv() const;
    ProtocolInfo getProtocolInfo() const;
    std::string getDeviceName() const;
    std::string getLogin() const;
    std::string getPttUserName() const;
    /// Word `index` of the radio type data; 0 for an index of 16 or more.
    std::uint16_t getRadioTypeData(unsigned int index) const;
    /// The gateway's address, 0.0.0.0 without a command channel.
    in_addr getIP() const;
    /// The gateway's TCP port, 0 without a command channel.
    int getPort() const;

    // Writers that take no lock.
    void setBusy(bool busy) override;
    void setBroken(bool broken);
    void setPlayback(bool playing);
    void setPlaybackRequest(bool requested);
    void setTransmitterMode(bool transmitterMode);
    void setAdmin(bool admin);

    // The radio model adapter; its name is empty and the numbers -1 without one.
    std::string getModelName() const;
    int getProducerId() const;
    int getModelId() const;
    int getDisplayRowsNumber() const;

    /// Borrows the arbiter; null detaches.
    void setArbiter(PlaybackArbiter* arbiter);
    /// The one sink of pass-through data; null clears it. Once this returns, the
    /// old sink is not called any more.
    void setSerialPassThroughDataSink(SerialPassThroughDataSink* sink);

    /// Radio-data listeners, not owned; null and duplicates are ignored. Neither takes
    /// the state lock, so neither waits for a request in progress. A call to a removed
    /// listener that began before its removal may still be running; it has ended once
    /// the state lock is free again (clearRadioProperties, for one, waits for it).
    void addListener(PropertyChangeListener* listener);
    void removeListener(PropertyChangeListener* listener);
    void clearRadioProperties();
    /// The radio's state as the adapter has decoded it so far; read and changed under
    /// the state lock (the adapters' reference).
    RadioProperties& getRadioProperties() override;
    /// A copy of the radio's state as of its last change, for any thread: it takes no
    /// state lock, so it never waits for a login or a request in progress.
    RadioProperties radioPropertiesCopy() const;
    /// The radio-data listeners in registration order, as a copy.
    std::vector<PropertyChangeListener*> getPropertyChangeListeners() const override;

    void addMutedUser(const std::string& login);
    /// Removes every copy of `login`; whether any was removed.
    bool deleteMutedUser(const std::string& login);
    void removeAllMutedUsers();
    int getMutedUsersCount() const;
    void iterateMutedUsers(MutedUserCallback callback, void* context) const;

    void addBroadcastServer(const BroadcastServerData& server);
    /// Removes every server with that address and port; whether any was removed.
    bool deleteBroadcastServers(in_addr address, int port);
    void removeAllBroadcastServers();
    int getBroadcastServersCount() const;
    void iterateBroadcastServers(BroadcastServerCallback callback, void* context);

    /// Drops the audio received so far.
    void flushData();
    /// Takes the PTT user name from the radio properties.
    void decodePttUserName() override;
    std::uint16_t getLanguageId() const override;

    // Audio settings; without the graph a setter does nothing and a getter answers 0.
    void setReceiverAudioVolume(double volume);
    double getReceiverAudioVolume() const;
    void setReceiverAudioMute(int mute);
    void setReceiverAudioHighPass(int highPass);
    int getReceiverAudioHighPass() const;
    void setReceiverAutomaticGainControl(int enable, float level);
    void setReceiverVoIpFlush(int flush);
    void setReceiverControlEvent(int event);
    void setTransmitterAudioVolume(double volume);
    double getTransmitterAudioVolume() const;
    void setTransmitterAudioMute(int mute);
    void setTransmitterAudioHighPass(int highPass);
    int getTransmitterAudioHighPass() const;
    void setTransmitterAutomaticGainControl(int enable, float level);
    void setTransmitterInactivityPeriod(int seconds);
    void setSenderAudioVolume(double volume);
    double getSenderAudioVolume() const;
    void setSenderAudioHighPass(int highPass);
    double getSenderAudioHighPass() const;
    void setSenderAutomaticGainControl(int enable, float level);

protected:
    void setConnected(bool connected);
    void setConnectingBroadcast(bool connecting);
    void changeState(ManagerState& state);
    void reportError(ReturnValue value);

private:
    friend class ManagerState;
    friend class ManagerCore;

    void onIncommingPacket(const Packet& packet) override;

    std::unique_ptr<ManagerCore> core_;
};

}  // namespace nox
