/*
 * Gives the operations declared in Operations a default body that does nothing but refuse.
 * ManagerState derives from this class, so a state overrides what it can do and inherits the
 * refusal for the rest. A caller can therefore invoke an operation on the current state without
 * first asking which state that is, and learns from the returned code whether it was refused. The
 * bodies touch no members and take no lock.
 */
#include "nox/Operations.h"

namespace nox {

namespace {

// The one refusal shared by the defaults below. It carries NoState, not the state that refused, so
// a caller can't tell from the value which state was current.
constexpr ReturnValue notAvailable() { return ReturnValue(NotAvailable, NoState); }

}  // namespace

Operations::~Operations() = default;

ReturnValue Operations::loadRadioManager(std::uint16_t) { return notAvailable(); }
// A refused connect opens nothing and calls neither the message box nor the file name callback, so
// the code returned is the caller's only sign of it.
ReturnValue Operations::connect(const std::string&, const std::string&, in_addr, int, bool, ShowMsgBox,
                                AudioRenderer, bool, FileNameCallback, void*, int) {
    return notAvailable();
}
ReturnValue Operations::disconnect() { return notAvailable(); }
ReturnValue Operations::accessServerParameter(ParameterOpData&) { return notAvailable(); }
ReturnValue Operations::tryToConnect(const std::string&, const std::string&, in_addr, int, bool) {
    return notAvailable();
}
ReturnValue Operations::testConnection() { return notAvailable(); }
// The reference is left unwritten on refusal. A caller must check the code before reading the
// pins, or it reads whatever its variable held before.
ReturnValue Operations::getGpioPins(std::uint32_t&) { return notAvailable(); }
ReturnValue Operations::setGpioPins(std::uint32_t, std::uint32_t) { return notAvailable(); }
ReturnValue Operations::requestRadioData(RadioQuery, SerialGMFrontEmuGetDisplay*) { return notAvailable(); }
ReturnValue Operations::sendPressKey(std::uint8_t, bool, bool) { return notAvailable(); }
ReturnValue Operations::senderPlay(bool) { return notAvailable(); }
ReturnValue Operations::requestPlayback(bool, bool, bool) { return notAvailable(); }
// The text stays as it was passed in, so after a refusal it is still unconverted.
ReturnValue Operations::convertToWindows1250(std::string&) { return notAvailable(); }
ReturnValue Operations::startSending() { return notAvailable(); }
ReturnValue Operations::stopSending() { return notAvailable(); }
// The squelch and PTT notice handlers call this and the next three on the current state and ignore
// the result. In a state that keeps these defaults such a call changes nothing, and the handler
// simply goes on.
ReturnValue Operations::startReceiving() { return notAvailable(); }
ReturnValue Operations::stopReceiving() { return notAvailable(); }
ReturnValue Operations::startTransmitting() { return notAvailable(); }
ReturnValue Operations::stopTransmitting() { return notAvailable(); }
// ManagerCore::radioReceives compares the squelch and PTT codes with Success, so a refusal that
// reaches it counts as not receiving.
ReturnValue Operations::getSquelchState() { return notAvailable(); }
ReturnValue Operations::getPttState() { return notAvailable(); }
ReturnValue Operations::manageSquelch() { return notAvailable(); }
ReturnValue Operations::deactivateSquelch() { return notAvailable(); }
ReturnValue Operations::activateSquelch() { return notAvailable(); }
ReturnValue Operations::deactivateAux() { return notAvailable(); }
ReturnValue Operations::activateAux() { return notAvailable(); }
ReturnValue Operations::deactivateRadio() { return notAvailable(); }
ReturnValue Operations::activateRadio() { return notAvailable(); }
ReturnValue Operations::upgradeServer(const FlashUpgradeData&) { return notAvailable(); }
// The callback is never run, which differs from a list that was read and found empty: only the
// code tells them apart.
ReturnValue Operations::iterateServerUsers(UserListCallback, void*) { return notAvailable(); }
ReturnValue Operations::getMainConfig(MainConfig&) { return notAvailable(); }
ReturnValue Operations::saveMainConfig(const MainConfig&) { return notAvailable(); }
ReturnValue Operations::addUser(const std::string&, const std::string&, const Privileges&) {
    return notAvailable();
}
ReturnValue Operations::deleteUser(const std::string&) { return notAvailable(); }
ReturnValue Operations::alterUser(const std::string&, const std::string&, const Privileges&) {
    return notAvailable();
}
ReturnValue Operations::sendRestart() { return notAvailable(); }
ReturnValue Operations::changeSerialMode(int, SerialMode) { return notAvailable(); }
// The pointer is not read and the length not checked, so even a null buffer gets the plain
// refusal.
ReturnValue Operations::sendPassThroughData(int, const std::uint8_t*, int) { return notAvailable(); }
ReturnValue Operations::sendData(int, const std::uint8_t*, int) { return notAvailable(); }
ReturnValue Operations::gmFrontEmuAction(const std::uint8_t*, const std::uint8_t*, int, int,
                                         RadioFrontEmuCommand) {
    return notAvailable();
}
ReturnValue Operations::gmFrontEmuGetDisplay(SerialGMFrontEmuGetDisplay*) { return notAvailable(); }
ReturnValue Operations::sendFrameBufferStateReq() { return notAvailable(); }
ReturnValue Operations::sendFrameBufferStateReqNoDisplay() { return notAvailable(); }
ReturnValue Operations::sendGpioStateReq() { return notAvailable(); }
ReturnValue Operations::addRendererConnection(const std::string&, const std::string&, in_addr, int, bool,
                                              ShowMsgBox) {
    return notAvailable();
}
ReturnValue Operations::removeRendererConnection(const std::string&, in_addr, int) { return notAvailable(); }

}  // namespace nox
