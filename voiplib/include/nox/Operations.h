#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>

#include "nox/AudioRenderer.h"
#include "nox/Callbacks.h"
#include "nox/Export.h"
#include "nox/RadioFrontEmuCommand.h"
#include "nox/RadioQuery.h"
#include "nox/Records.h"
#include "nox/ReturnValue.h"
#include "nox/SerialMode.h"
#include "nox/ShowMsgBox.h"

namespace nox {

/// Every operation of a link. Each state of a link manager overrides the ones it
/// offers; the rest answer (NotAvailable, NoState) and do nothing. The order of the
/// operations and their arguments are part of the library's interface: append, never
/// reorder. Strings are code page 1250; addresses are in network byte order.
class NOX_EXPORT Operations {
public:
    Operations() = default;
    Operations(const Operations&) = default;
    /// There is nothing to copy: a state carries no data of this base.
    Operations& operator=(const Operations&) = default;
    virtual ~Operations();

    virtual ReturnValue loadRadioManager(std::uint16_t modelId);
    virtual ReturnValue connect(const std::string& login, const std::string& password, in_addr address,
                                int port, bool ssl, ShowMsgBox showMsgBox, AudioRenderer renderer,
                                bool transmitterMode, FileNameCallback fileNameCallback,
                                void* callbackContext, int inactivityPeriod);
    virtual ReturnValue disconnect();
    /// Sends the request part of `data` and overwrites `data` with the answer.
    virtual ReturnValue accessServerParameter(ParameterOpData& data);
    virtual ReturnValue tryToConnect(const std::string& login, const std::string& password, in_addr address,
                                     int port, bool ssl);
    virtual ReturnValue testConnection();
    virtual ReturnValue getGpioPins(std::uint32_t& pins);
    virtual ReturnValue setGpioPins(std::uint32_t value, std::uint32_t mask);
    /// `display` may be null.
    virtual ReturnValue requestRadioData(RadioQuery query, SerialGMFrontEmuGetDisplay* display);
    virtual ReturnValue sendPressKey(std::uint8_t key, bool press, bool release);
    virtual ReturnValue senderPlay(bool play);
    virtual ReturnValue requestPlayback(bool start, bool wait, bool force);
    /// Turns radio display characters into code page 1250, in place.
    virtual ReturnValue convertToWindows1250(std::string& text);
    virtual ReturnValue startSending();
    virtual ReturnValue stopSending();
    virtual ReturnValue startReceiving();
    virtual ReturnValue stopReceiving();
    virtual ReturnValue startTransmitting();
    virtual ReturnValue stopTransmitting();
    virtual ReturnValue getSquelchState();
    virtual ReturnValue getPttState();
    virtual ReturnValue manageSquelch();
    virtual ReturnValue deactivateSquelch();
    virtual ReturnValue activateSquelch();
    virtual ReturnValue deactivateAux();
    virtual ReturnValue activateAux();
    virtual ReturnValue deactivateRadio();
    virtual ReturnValue activateRadio();
    virtual ReturnValue upgradeServer(const FlashUpgradeData& upgrade);
    virtual ReturnValue iterateServerUsers(UserListCallback callback, void* context);
    virtual ReturnValue getMainConfig(MainConfig& config);
    virtual ReturnValue saveMainConfig(const MainConfig& config);
    virtual ReturnValue addUser(const std::string& login, const std::string& password,
                                const Privileges& privileges);
    virtual ReturnValue deleteUser(const std::string& login);
    virtual ReturnValue alterUser(const std::string& login, const std::string& password,
                                  const Privileges& privileges);
    virtual ReturnValue sendRestart();
    virtual ReturnValue changeSerialMode(int port, SerialMode mode);
    virtual ReturnValue sendPassThroughData(int port, const std::uint8_t* data, int length);
    virtual ReturnValue sendData(int port, const std::uint8_t* data, int length);
    virtual ReturnValue gmFrontEmuAction(const std::uint8_t* first, const std::uint8_t* second, int firstLength,
                                         int secondLength, RadioFrontEmuCommand command);
    /// `display` may be null.
    virtual ReturnValue gmFrontEmuGetDisplay(SerialGMFrontEmuGetDisplay* display);
    virtual ReturnValue sendFrameBufferStateReq();
    virtual ReturnValue sendFrameBufferStateReqNoDisplay();
    virtual ReturnValue sendGpioStateReq();
    virtual ReturnValue addRendererConnection(const std::string& login, const std::string& password,
                                              in_addr address, int port, bool ssl, ShowMsgBox showMsgBox);
    virtual ReturnValue removeRendererConnection(const std::string& login, in_addr address, int port);
};

}  // namespace nox
