/*
 * Answers a data request, a key press and an on/off switch with NotAvailable and NoState, without
 * touching a radio, and defines two default destructors.
 */
#include "nox/RadioManager.h"

#include "nox/PlaybackArbiter.h"

namespace nox {

RadioManager::~RadioManager() = default;

ReturnValue RadioManager::requestRadioData(RadioQuery, SerialGMFrontEmuGetDisplay*) const {
    return {NotAvailable, NoState};
}

ReturnValue RadioManager::sendPressKey(std::uint8_t, bool, bool) const { return {NotAvailable, NoState}; }

ReturnValue RadioManager::setRadioOnOff(bool) { return {NotAvailable, NoState}; }

PlaybackArbiter::~PlaybackArbiter() = default;

}  // namespace nox
