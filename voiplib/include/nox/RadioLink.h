#pragma once

#include <cstdint>
#include <vector>

#include "nox/Export.h"
#include "nox/RadioFrontEmuCommand.h"
#include "nox/ReturnValue.h"

namespace nox {

class PropertyChangeListener;
class RadioProperties;
struct SerialGMFrontEmuGetDisplay;

/// What a radio model adapter needs from the link manager that owns it. The link
/// manager implements it; the requests are its own requests to the gateway and keep
/// their results. The adapter calls these while the manager's state lock is held,
/// on the thread that holds it.
///
/// The adapter never owns the link, which is why the destructor is protected.
class NOX_EXPORT RadioLink {
public:
    /// Drives the GPIO lines of `mask` to the levels of `value` (bit set = high).
    virtual ReturnValue setGpioPins(std::uint32_t value, std::uint32_t mask) = 0;
    /// Serial data for the radio on a gateway serial port.
    virtual ReturnValue sendData(int port, const std::uint8_t* data, int length) = 0;
    /// Asks for the GPIO state; it arrives later as a GPIO notice.
    virtual ReturnValue sendGpioStateReq() = 0;
    /// Asks the radio for its frame buffer (the display then arrives as serial data).
    virtual ReturnValue sendFrameBufferStateReq() = 0;
    /// The same without a display refresh.
    virtual ReturnValue sendFrameBufferStateReqNoDisplay() = 0;
    /// Plays one or both of two front-panel frames to the radio.
    virtual ReturnValue gmFrontEmuAction(const std::uint8_t* first, const std::uint8_t* second, int firstLength,
                                         int secondLength, RadioFrontEmuCommand command) = 0;
    /// Reads the front panel's display into `display` (which may be null) and tells the
    /// listeners.
    virtual ReturnValue gmFrontEmuGetDisplay(SerialGMFrontEmuGetDisplay* display) = 0;

    virtual bool isConnected() const = 0;
    virtual bool isBusy() const = 0;
    /// 1 when the link failed its keep-alive, else 0.
    virtual int isBroken() const = 0;
    virtual void setBusy(bool busy) = 0;

    /// The manager's accumulated radio properties, which the adapter merges into.
    virtual RadioProperties& getRadioProperties() = 0;
    /// Refreshes the manager's PTT user name from its radio properties.
    virtual void decodePttUserName() = 0;
    /// The registered radio-data listeners in registration order, as a copy: a listener
    /// may unregister while it is being called.
    virtual std::vector<PropertyChangeListener*> getPropertyChangeListeners() const = 0;
    /// The language of the library's messages for this link.
    virtual std::uint16_t getLanguageId() const = 0;

protected:
    RadioLink() = default;
    RadioLink(const RadioLink&) = default;
    RadioLink& operator=(const RadioLink&) = default;
    ~RadioLink() = default;
};

}  // namespace nox
