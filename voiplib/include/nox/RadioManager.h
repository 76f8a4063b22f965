#pragma once

#include <cstdint>

#include "nox/Export.h"
#include "nox/Operations.h"
#include "nox/RadioQuery.h"
#include "nox/Records.h"
#include "nox/ReturnValue.h"

namespace nox {

class VoIPManager;

/// The adapter between a link manager and the model of radio wired to its gateway.
/// The manager owns at most one, chosen by the radio's model id.
class NOX_EXPORT RadioManager {
public:
    explicit RadioManager(VoIPManager& owner) : owner_(owner) {}
    RadioManager(const RadioManager&) = delete;
    RadioManager& operator=(const RadioManager&) = delete;
    virtual ~RadioManager();

    /// The gateway serial port of the radio.
    virtual int getSerialPort() const = 0;
    /// Text rows of the radio's display.
    virtual int getDisplayRowsNumber() const = 0;
    /// 0 Motorola, 1 Kenwood.
    virtual std::uint16_t getProducerId() const = 0;
    /// The radio model number of the login answer.
    virtual std::uint16_t getModelId() const = 0;
    /// The model's name, owned by the adapter.
    virtual const char* getModelName() const = 0;
    virtual ReturnValue requestRadioData(RadioQuery query, SerialGMFrontEmuGetDisplay* display) const;
    virtual ReturnValue sendPressKey(std::uint8_t key, bool press, bool release) const;
    /// The code page 1250 character for a character of the radio's display.
    virtual std::uint8_t convertCharToWindows1250(std::uint8_t c) { return c; }
    virtual ReturnValue setRadioOnOff(bool on);

protected:
    VoIPManager& owner() const { return owner_; }

private:
    VoIPManager& owner_;
};

}  // namespace nox
