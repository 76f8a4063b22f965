/*
 * Moves a logged-in user's link between idle, receiving, sending and transmitting. Each method
 * works on the shared ManagerCore: it changes the current state there, then tells the manager to
 * start or stop playback or the transmitter, and returns a code with the state reached. The idle
 * state also adds and removes broadcast servers while the link runs.
 */
#include "manager/AudioStates.h"

#include <arpa/inet.h>

#include "manager/ManagerCore.h"
#include "manager/RendererConnection.h"
#include "nox/VoIPManager.h"

namespace nox {

ReturnValue IdleState::startSending() { return keyAndSend(Idle); }

ReturnValue IdleState::startReceiving() {
    // The state changes first because CArbiter takes only a link in state Receiving as a candidate
    // for playback.
    core().changeState(*core().receiving);
    manager().requestPlayback(true, false, false);
    return {Success, Receiving};
}

ReturnValue IdleState::startTransmitting() {
    core().changeState(*core().transmitting);
    manager().transmitterPlay(true);
    return {Success, Transmitting};
}

ReturnValue IdleState::addRendererConnection(const std::string& login, const std::string& password,
                                             in_addr address, int port, bool ssl, ShowMsgBox showMsgBox) {
    ManagerCore& c = core();
    RendererLink link = openRendererLink(c, {login, password, address, port, ssl, showMsgBox}, false);
    ReturnValue result{link.code, NoState};
    // Channel and session are moved out only if the link opened; otherwise the link's own code is
    // the result.
    if (link.code == Done &&
        !c.addVoIPRenderer(login, password, std::move(link.channel), std::move(link.session))) {
        result = {Error, NoState};
    }
    if (result.getCode() != Done && link.reportable) {
        c.reportError(result);
    }
    return result;
}

ReturnValue IdleState::removeRendererConnection(const std::string& login, in_addr address, int port) {
    return core().removeVoIPRenderer(login, ntohl(address.s_addr), port) ? ReturnValue(Done, NoState)
                                                                          : ReturnValue(Error, NoState);
}

ReturnValue ReceivingState::startSending() { return keyAndSend(Receiving); }

ReturnValue ReceivingState::startReceiving() {
    if (!core().squelchActivated.load()) {
        manager().flushData();
    }
    manager().requestPlayback(true, false, false);
    return {Success, Receiving};
}

ReturnValue ReceivingState::stopReceiving() {
    ManagerCore& c = core();
    // Receiving ends only if the squelch is activated and both queries answer Failure. With the
    // squelch not activated, neither query is made.
    if (c.squelchActivated.load() && getSquelchState().getCode() == Failure && getPttState().getCode() == Failure) {
        c.changeState(*c.idle);
        manager().requestPlayback(false, false, true);
        return {Success, Idle};
    }
    return {Failure, Receiving};
}

ReturnValue SendingState::startReceiving() {
    ManagerCore& c = core();
    if (!c.channel) {
        return {Error, NoState};
    }
    // The link goes on to Receiving even if the gateway does not confirm the release of PTT; the
    // failure is then reported and returned, although playback has been requested.
    const bool released = askGateway(RecordType::SetPtt, 0).getCode() == Success;
    c.changeState(*c.receiving);
    manager().requestPlayback(true, false, false);
    if (!released) {
        c.reportError({Error, NoState});
        return {Error, NoState};
    }
    return {Success, Receiving};
}

ReturnValue TransmittingState::stopTransmitting() {
    ManagerCore& c = core();
    if (c.squelchActivated.load() && getSquelchState().getCode() == Failure && getPttState().getCode() == Failure) {
        c.changeState(*c.idle);
        manager().transmitterPlay(false);
        return {Success, Idle};
    }
    return {Failure, Transmitting};
}

}  // namespace nox
