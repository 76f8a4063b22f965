/*
 * Carries out the manager's requests while a login is in force, mostly by sending a record over
 * the command channel and turning the answer into a ReturnValue. Key presses, radio data and radio
 * power go through the radio adapter, while audio goes through the sender graph and the playback
 * arbiter. Channel, adapter, flags and current state are all shared through ManagerCore. The
 * squelch methods change their flag only after the gateway has acknowledged the request, then
 * bring state, playback and radio panel into line with it.
 */
#include "manager/ConnectedState.h"

#include <algorithm>
#include <cstring>

#include "link/LoginHandshake.h"
#include "manager/AudioStates.h"
#include "manager/DisconnectedState.h"
#include "manager/ManagerCore.h"
#include "nox/VoIPManager.h"
#include "wire/RecordLayouts.h"

namespace nox {

namespace {

constexpr ReturnValue errorValue() { return {Error, NoState}; }
constexpr ReturnValue doneValue() { return {Done, NoState}; }

/// Bits of the auxiliary output line.
constexpr std::uint32_t AuxLine = 16;
/// The serial port byte that makes a serial parameter request the keep-alive test.
constexpr std::uint8_t KeepAlivePort = 255;
constexpr std::size_t MaxFrontEmuLength = 64;
constexpr std::uint32_t MaxDisplayCells = 64;

bool isAck(const Packet& answer) { return answer.header.type == RecordType::Ack; }
// A denial counts as well as an acknowledgement: the gateway may refuse the keep-alive request,
// but it had to be reachable to do so.
bool provesLink(const Packet& answer) {
    return answer.header.type == RecordType::Ack || answer.header.type == RecordType::Deny;
}

}  // namespace

// The adapter stays owned by the core; callers only borrow the pointer for the one call.
RadioManager* ConnectedState::linkedAdapter() {
    return core().channel ? core().adapter.get() : nullptr;
}

ReturnValue ConnectedState::acknowledgedRequest(const Packet& packet) {
    if (!core().channel) {
        return errorValue();
    }
    return isAck(core().request(packet)) ? doneValue() : errorValue();
}

// Keeps two failures apart: Error means there was no channel and nothing was sent, Failure means
// the answer was not an acknowledgement. Good answers are Success here, not Done as in
// acknowledgedRequest, so callers must compare with Success. A value of -1 travels as 0xFFFFFFFF.
ReturnValue ConnectedState::askGateway(std::int32_t type, std::int32_t value) {
    if (!core().channel) {
        return errorValue();
    }
    const Packet answer = core().request(wire::makePacket(type, wire::Word{static_cast<std::uint32_t>(value)}));
    return isAck(answer) ? ReturnValue(Success, NoState) : ReturnValue(Failure, NoState);
}

// The result is (Success, Disconnected) even when there was no connection to end, so a repeated
// call does no harm. The graph and connections go first, while the state that used them is still
// current.
ReturnValue ConnectedState::disconnect() {
    ManagerCore& c = core();
    if (c.connected.load()) {
        c.destroyGraphAndConnections();
        c.setLogin("");
        c.changeState(*c.disconnected);
    }
    return {Success, Disconnected};
}

// A test of whether the gateway accepts the login again. It uses a channel of its
// own, so a manager that still has a live channel keeps it.
ReturnValue ConnectedState::tryToConnect(const std::string& login, const std::string& password, in_addr address,
                                         int port, bool ssl) {
    ManagerCore& c = core();
    std::unique_ptr<CommandChannel> probe = c.parts.channelFactory(address, port, ssl);
    ReturnValue result = errorValue();
    // The gateway speaks first: credentials go out only after its ProtocolInfo record, and only a
    // LoginAck makes the result Done. A missing channel, another greeting or another answer leaves
    // the Error set above.
    if (probe && probe->isConnected()) {
        Packet greeting;
        probe->receivePacket(greeting);
        if (greeting.header.type == RecordType::ProtocolInfo) {
            probe->sendPacket(loginRequestPacket(login, password));
            Packet answer;
            probe->receivePacket(answer);
            if (answer.header.type == RecordType::LoginAck) {
                result = doneValue();
            }
        }
    }
    // The trial connection is given up before the error is reported, so it is no longer open while
    // the report is handled.
    probe.reset();
    if (result.getCode() != Done) {
        c.reportError(result);
    }
    return result;
}

// Sends the keep-alive and, when nothing proves the link, tears down what the kind of login has
// built. A user login needs a session besides the channel and loses its graph and connections; an
// administrator login only drops its channel. Both failures are reported once, at the end.
ReturnValue ConnectedState::testConnection() {
    ManagerCore& c = core();
    if (c.administrator.load() != 1) {
        if (c.channel && c.session && c.channel->isConnected()) {
            const Packet answer =
                c.request(wire::makePacket(RecordType::SerialGetParamsReq, SerialGetParamsReq{KeepAlivePort}));
            if (provesLink(answer)) {
                // The result is ignored on purpose of the test: the link is already proven, so a
                // refused GPIO state request does not turn it into a failure.
                sendGpioStateReq();
                return doneValue();
            }
        }
        // The order matters: the link is marked broken and the asynchronous packets are cut off
        // first, then the panel stops playback and mutes the receiver, and only then is the graph
        // destroyed.
        c.broken.store(true);
        if (c.channel) {
            c.channel->setAsyncPacketsSink(nullptr);
        }
        deactivateRadioPanel();
        c.destroyGraphAndConnections();
    } else {
        if (c.channel && c.channel->isConnected()) {
            const Packet answer =
                c.request(wire::makePacket(RecordType::SerialGetParamsReq, SerialGetParamsReq{KeepAlivePort}));
            if (provesLink(answer)) {
                return doneValue();
            }
        }
        c.dropChannel();
    }
    c.reportError(errorValue());
    return errorValue();
}

// The caller's pins are written only when the gateway answers with a GpioPins record; on Error
// they keep their old value.
ReturnValue ConnectedState::getGpioPins(std::uint32_t& pins) {
    ManagerCore& c = core();
    if (c.channel) {
        const Packet answer = c.request(wire::makePacket(RecordType::GpioReadReq));
        if (answer.header.type == RecordType::GpioPins) {
            pins = wire::decodeBody<GpioPins>(answer).pins;
            return doneValue();
        }
    }
    c.reportError(errorValue());
    return errorValue();
}

// Changes only the outputs named in mask, with one request for those to set and one for those to
// clear. With value 5 and mask 6, on is 4 and off is 2, while bit 0 is left alone because the mask
// lacks it.
ReturnValue ConnectedState::setGpioPins(std::uint32_t value, std::uint32_t mask) {
    ManagerCore& c = core();
    if (!c.channel) {
        c.reportError(errorValue());
        return errorValue();
    }
    const std::uint32_t on = value & mask;
    const std::uint32_t off = ~value & mask;
    for (const auto& [type, bits] : {std::pair{RecordType::SetOutputs, on}, std::pair{RecordType::ClearOutputs, off}}) {
        // An empty group sends nothing, so a mask of 0 gives Done without any traffic. Setting
        // comes before clearing, and a failed clear does not undo the outputs already set.
        if (bits != 0 && !isAck(c.request(wire::makePacket(type, wire::Word{bits})))) {
            c.reportError(errorValue());
            return errorValue();
        }
    }
    return doneValue();
}

ReturnValue ConnectedState::requestRadioData(RadioQuery query, SerialGMFrontEmuGetDisplay* display) {
    RadioManager* adapter = linkedAdapter();
    return adapter != nullptr ? adapter->requestRadioData(query, display) : errorValue();
}

ReturnValue ConnectedState::sendPressKey(std::uint8_t key, bool press, bool release) {
    RadioManager* adapter = linkedAdapter();
    return adapter != nullptr ? adapter->sendPressKey(key, press, release) : errorValue();
}

// The work runs inside withSender, which passes null when there is no sender graph. A graph that
// throws on start or stop gives Error, so callers such as keyAndSend can go on to release the
// radio.
ReturnValue ConnectedState::senderPlay(bool play) {
    return core().withSender([play](SenderGraph* sender) {
        if (sender == nullptr) {
            return errorValue();
        }
        try {
            return (play ? sender->start() : sender->stop()) ? doneValue() : errorValue();
        } catch (...) {
            return errorValue();
        }
    });
}

ReturnValue ConnectedState::requestPlayback(bool start, bool wait, bool force) {
    PlaybackArbiter* arbiter = core().arbiter;
    return arbiter != nullptr ? arbiter->requestPlayback(manager(), start, wait, force) : errorValue();
}

ReturnValue ConnectedState::convertToWindows1250(std::string& text) {
    return core().convertText(text) ? doneValue() : errorValue();
}

// Stops the sender, takes PTT off and settles in receiving or idle, depending on what the radio
// does afterwards. The PTT result is kept until the end, so state and playback are settled even
// when the release was not acknowledged.
ReturnValue ConnectedState::stopSending() {
    ManagerCore& c = core();
    if (!c.channel) {
        return errorValue();
    }
    manager().senderPlay(false);
    if (!c.squelchActivated.load()) {
        c.changeState(*c.receiving);
        startReceiving();
    }
    const bool released = askGateway(RecordType::SetPtt, 0).getCode() == Success;
    const bool receives = c.radioReceives();
    if (receives) {
        c.changeState(*c.receiving);
    } else if (c.stateId.load() == Idle) {
        // Already idle, so there is no state to change: playback is stopped and the result is
        // (Failure, Idle) if the release was acknowledged.
        manager().requestPlayback(false, false, true);
        if (!released) {
            c.reportError(errorValue());
            return errorValue();
        }
        return {Failure, Idle};
    } else {
        c.changeState(*c.idle);
    }
    // One call serves both outcomes: a receiving radio starts playback without force, an idle one
    // stops it with force.
    manager().requestPlayback(receives, false, !receives);
    if (!released) {
        // The radio may still be keyed: say so rather than report a clean release.
        c.reportError(errorValue());
        return errorValue();
    }
    return {Success, receives ? Receiving : Idle};
}

// stayIn is the state id named in the failure results. When PTT on is not acknowledged, the state
// has not changed yet and there is nothing to undo.
ReturnValue ConnectedState::keyAndSend(StateId stayIn) {
    ManagerCore& c = core();
    if (!c.channel) {
        return errorValue();
    }
    if (askGateway(RecordType::SetPtt, 1).getCode() != Success) {
        c.reportError({Failure, stayIn});
        return {Failure, stayIn};
    }
    c.changeState(*c.sending);
    if (manager().senderPlay(true).getCode() != Done) {
        // Without audio the keyed radio would only carry silence: release it again.
        const bool released = askGateway(RecordType::SetPtt, 0).getCode() == Success;
        // Goes back to the state object that is running this method, undoing the change to
        // sending. An unacknowledged release is reported as an Error of its own before the usual
        // Failure.
        c.changeState(*this);
        if (!released) {
            c.reportError(errorValue());
        }
        c.reportError({Failure, stayIn});
        return {Failure, stayIn};
    }
    // Playback is stopped by force only once the sender runs, so a failed attempt leaves reception
    // as it was.
    manager().requestPlayback(false, false, true);
    return {Success, Sending};
}

// Sends -1 where 1 and 0 would switch the squelch, and reads the acknowledgement itself as the
// answer: Success means yes, Failure means no. getPttState works the same way.
ReturnValue ConnectedState::getSquelchState() { return askGateway(RecordType::UnlockSquelch, -1); }

ReturnValue ConnectedState::getPttState() { return askGateway(RecordType::SetPtt, -1); }

ReturnValue ConnectedState::deactivateSquelch() {
    ManagerCore& c = core();
    if (askGateway(RecordType::UnlockSquelch, 1).getCode() != Success) {
        return errorValue();
    }
    // Stored after the acknowledgement, so a refused request leaves the flag as it was, and before
    // the calls below, which may depend on it.
    c.squelchActivated.store(false);
    if (c.transmitterMode.load()) {
        manager().startTransmitting();
    } else {
        c.changeState(*c.receiving);
        manager().requestPlayback(true, false, false);
        activateRadioPanel(false);
    }
    return doneValue();
}

ReturnValue ConnectedState::activateSquelch() {
    ManagerCore& c = core();
    if (askGateway(RecordType::UnlockSquelch, 0).getCode() != Success) {
        return errorValue();
    }
    c.squelchActivated.store(true);
    // The squelch is asked about only when the PTT question was not acknowledged, because the
    // first Success already settles it.
    const bool receives = getPttState().getCode() == Success || getSquelchState().getCode() == Success;
    if (c.transmitterMode.load()) {
        receives ? manager().startTransmitting() : manager().stopTransmitting();
    } else if (receives) {
        manager().requestPlayback(true, false, false);
        c.changeState(*c.receiving);
        activateRadioPanel(true);
    } else {
        manager().requestPlayback(false, false, true);
        c.changeState(*c.idle);
        activateRadioPanel(true);
    }
    return doneValue();
}

// Brings the manager into line with the gateway. With the flag off it sends the unlock again; with
// it on, an acknowledged PTT or squelch query leads to transmitting or receiving, and otherwise
// activateSquelch runs and settles the state.
ReturnValue ConnectedState::manageSquelch() {
    ManagerCore& c = core();
    if (!c.channel) {
        return errorValue();
    }
    if (!c.squelchActivated.load()) {
        return manager().deactivateSquelch();
    }
    if (getPttState().getCode() == Success || getSquelchState().getCode() == Success) {
        if (c.transmitterMode.load()) {
            manager().startTransmitting();
        } else {
            c.changeState(*c.receiving);
            manager().requestPlayback(true, false, false);
            activateRadioPanel(true);
        }
        return doneValue();
    }
    return manager().activateSquelch();
}

// AuxLine is both value and mask, so setGpioPins works out on = 16 and off = 0 and sends a single
// SetOutputs request.
ReturnValue ConnectedState::activateAux() { return manager().setGpioPins(AuxLine, AuxLine); }

// Value 0 under mask 16 gives on = 0 and off = 16, so a single ClearOutputs request goes out.
ReturnValue ConnectedState::deactivateAux() { return manager().setGpioPins(0, AuxLine); }

ReturnValue ConnectedState::activateRadio() {
    RadioManager* adapter = linkedAdapter();
    return adapter != nullptr ? adapter->setRadioOnOff(true) : errorValue();
}

ReturnValue ConnectedState::deactivateRadio() {
    RadioManager* adapter = linkedAdapter();
    return adapter != nullptr ? adapter->setRadioOnOff(false) : errorValue();
}

std::optional<Packet> ConnectedState::serialRecord(std::int32_t type, int port, const std::uint8_t* data,
                                                   int length) {
    // Checked before the cast and the copy: a negative length would turn into a large 16-bit
    // number, and copy_n does no bounds check. Null data is accepted only with length 0, where
    // nothing is read.
    if (length < 0 || length > static_cast<int>(MaxRecordData) || (length > 0 && data == nullptr)) {
        return std::nullopt;
    }
    SerialData record;
    record.head.port = static_cast<std::uint8_t>(port);
    record.head.length = static_cast<std::uint16_t>(length);
    std::copy_n(data, length, record.data.begin());
    return wire::makePacket(type, record);
}

ReturnValue ConnectedState::sendData(int port, const std::uint8_t* data, int length) {
    ManagerCore& c = core();
    const std::optional<Packet> packet = serialRecord(RecordType::SerialSendData, port, data, length);
    if (!c.channel || !packet) {
        return errorValue();
    }
    // No answer is awaited, so Done means only that the record was handed to the channel.
    c.channel->sendPacket(*packet);
    return doneValue();
}

ReturnValue ConnectedState::gmFrontEmuAction(const std::uint8_t* first, const std::uint8_t* second, int firstLength,
                                             int secondLength, RadioFrontEmuCommand command) {
    // Both byte runs must be present and 1 to 64 bytes long; a length of 0 or 65 in either one
    // gives Error and sends nothing.
    const auto fits = [](const std::uint8_t* bytes, int length) {
        return bytes != nullptr && length >= 1 && length <= static_cast<int>(MaxFrontEmuLength);
    };
    if (!fits(first, firstLength) || !fits(second, secondLength)) {
        return errorValue();
    }
    SerialGMFrontEmuAction action;
    std::copy_n(first, firstLength, action.data1.begin());
    std::copy_n(second, secondLength, action.data2.begin());
    action.length1 = static_cast<std::uint32_t>(firstLength);
    action.length2 = static_cast<std::uint32_t>(secondLength);
    action.command = command;
    return acknowledgedRequest(wire::makePacket(RecordType::SerialGMFrontEmuAction, action));
}

ReturnValue ConnectedState::gmFrontEmuGetDisplay(SerialGMFrontEmuGetDisplay* display) {
    ManagerCore& c = core();
    if (!c.adapter || !c.channel) {
        return errorValue();
    }
    const Packet answer = c.request(wire::makePacket(RecordType::SerialGMFrontEmuGetDisplay));
    if (answer.header.type != RecordType::SerialGMFrontEmuGetDisplay) {
        return errorValue();
    }
    SerialGMFrontEmuGetDisplay content = wire::decodeBody<SerialGMFrontEmuGetDisplay>(answer);
    // The width is tested for zero before it is used as a divisor. Cells must fill whole rows: 32
    // cells in rows of 16 pass as two rows, while 30 cells in rows of 16 are rejected.
    if (content.cellCount > MaxDisplayCells || content.rowWidth == 0 || content.cellCount % content.rowWidth != 0) {
        return errorValue();
    }
    // A caller may pass null to have only the listeners updated; the content is then built in the
    // local record.
    SerialGMFrontEmuGetDisplay temporary;
    SerialGMFrontEmuGetDisplay& target = display != nullptr ? *display : temporary;
    target.cellCount = content.cellCount;
    target.rowWidth = content.rowWidth;
    for (std::size_t i = 0; i < content.cells.size(); ++i) {
        const std::uint16_t cell = content.cells[i];
        // Only the low byte is a character to convert; the high byte is kept. A cell of 0x0141
        // becomes 0x0100 combined with the conversion of 0x41.
        target.cells[i] = static_cast<std::uint16_t>((cell & 0xFF00u) | c.convertChar(cell & 0xFFu));
    }
    for (PropertyChangeListener* listener : c.radioListenersCopy()) {
        listener->onSetDisplay(target);
    }
    return doneValue();
}

ReturnValue ConnectedState::sendFrameBufferStateReq() {
    RadioManager* adapter = linkedAdapter();
    if (adapter == nullptr) {
        return errorValue();
    }
    // The request names the serial port that the radio adapter uses, which is why it needs an
    // adapter and not just a channel.
    const auto port = static_cast<std::uint8_t>(adapter->getSerialPort());
    return acknowledgedRequest(wire::makePacket(RecordType::SerialFramebufferReq, SerialFramebufferReq{port}));
}

ReturnValue ConnectedState::sendFrameBufferStateReqNoDisplay() {
    RadioManager* adapter = linkedAdapter();
    if (adapter == nullptr) {
        return errorValue();
    }
    const auto port = static_cast<std::uint8_t>(adapter->getSerialPort());
    return acknowledgedRequest(
        wire::makePacket(RecordType::SerialFramebufferReqNoDisplay, SerialFramebufferReq{port}));
}

ReturnValue ConnectedState::sendGpioStateReq() {
    return acknowledgedRequest(wire::makePacket(RecordType::GpioStateReq));
}

// Properties are updated before the listeners are called, so they see the new squelch value. An
// exception ends the update quietly, and the squelch change that led here still stands.
void ConnectedState::activateRadioPanel(bool squelchActivated) {
    ManagerCore& c = core();
    if (c.transmitterMode.load()) {
        return;
    }
    try {
        manager().setReceiverAudioMute(0);
        c.properties.setValue(RadioProperty::SquelchActivated, RadioPropertyValue(squelchActivated));
        manager().decodePttUserName();
        const std::vector<PropertyChangeListener*> listeners = c.radioListenersCopy();
        if (!listeners.empty()) {
            // Only the first listener gets the squelch call; the property change below goes to
            // every listener.
            listeners.front()->onSetSquelch(squelchActivated);
        }
        for (PropertyChangeListener* listener : listeners) {
            listener->onPropertiesChange(c.properties);
        }
    } catch (...) {
    }
}

void ConnectedState::deactivateRadioPanel() {
    ManagerCore& c = core();
    if (c.transmitterMode.load()) {
        return;
    }
    try {
        // Playback is stopped and the receiver muted before the listeners learn that the radio is
        // gone.
        manager().requestPlayback(false, false, true);
        manager().setReceiverAudioMute(1);
        for (const RadioProperty key :
             {RadioProperty::RadioAvailable, RadioProperty::Reserved5, RadioProperty::SquelchActivated}) {
            c.properties.setValue(key, RadioPropertyValue(false));
        }
        manager().decodePttUserName();
        for (PropertyChangeListener* listener : c.radioListenersCopy()) {
            listener->onPropertiesChange(c.properties);
        }
    } catch (...) {
    }
}

}  // namespace nox
