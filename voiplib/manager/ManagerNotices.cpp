// The gateway's notices as the manager's worker handles them, one at a time in the
// order they arrived. Every handler but the pass-through data runs under the state
// lock, so a notice never meets an operation half done; a handler that is still
// waiting for that lock when the worker is stopped drops its notice.

#include <algorithm>
#include <mutex>
#include <string>

#include "manager/AudioStates.h"
#include "manager/ManagerCore.h"
#include "nox/PropertyChangeListener.h"
#include "nox/VoIPManager.h"
#include "wire/RecordLayouts.h"

namespace nox {

namespace {

/// The longest text of a 32-byte field: the last byte is the terminator.
constexpr std::size_t MaxFieldText = 31;

/// The holder's name of a PTT notice: up to the first zero byte, at most 31 characters.
std::string pttHolder(const AsyncPttChanged& notice) {
    std::string name = notice.user.str();
    if (name.size() > MaxFieldText) {
        name.resize(MaxFieldText);
    }
    return name;
}

}  // namespace

void ManagerCore::handleNotice(const Packet& packet) {
    try {
        switch (packet.header.type) {
        case RecordType::AsyncPttChanged:
            onAsyncPttChanged(packet);
            break;
        case RecordType::AsyncGpioChanged:
        case RecordType::SerialSendData:
            onAdapterNotice(packet);
            break;
        case RecordType::AsyncSquelchChanged:
            onAsyncSquelchChanged(packet);
            break;
        case RecordType::AsyncUpgradeStatus:
            onAsyncUpgradeStatus(packet);
            break;
        case RecordType::PassThroughData:
            onSerialPassThroughData(packet);
            break;
        case RecordType::ConnectionLost:
            onAsyncConnectionTerminated();
            break;
        default:
            break;  // no handler: dropped
        }
    } catch (...) {
        // A listener that throws loses its notice; the worker goes on with the next.
    }
}

// The state stays as it is and nobody is told: the console learns of the loss from
// its next keep-alive.
void ManagerCore::onAsyncConnectionTerminated() {
    {
        std::lock_guard hold(queueMutex_);
        queue_.clear();
        workerRunning_ = false;
    }
    queueEvent_.notify_all();
}

void ManagerCore::onAdapterNotice(const Packet& packet) {
    const auto hold = lockStateForNotice();
    if (!hold) {
        return;
    }
    if (adapter) {
        adapter->processPacket(packet);
    }
}

// An administrator's link may have no adapter; the outcome of an upgrade is shown all
// the same, by the first model's.
void ManagerCore::onAsyncUpgradeStatus(const Packet& packet) {
    const auto hold = lockStateForNotice();
    if (!hold) {
        return;
    }
    if (!adapter) {
        loadRadioManager(0);
    }
    if (adapter) {
        adapter->processPacket(packet);
    }
}

void ManagerCore::onSerialPassThroughData(const Packet& packet) {
    const auto head = wire::decodeBody<SerialSendData>(packet);
    const int length = std::min<int>(head.length, static_cast<int>(MaxRecordData));
    deliverPassThroughData(packet.body.data() + wire::wireSize<SerialSendData>(), length);
}

bool ManagerCore::radioUnavailable() const {
    const RadioPropertyValue available = properties.getValue(RadioProperty::RadioAvailable);
    return available.isBoolean() && !available.getBoolean();
}

void ManagerCore::onAsyncSquelchChanged(const Packet& packet) {
    const auto hold = lockStateForNotice();
    if (!hold) {
        return;
    }
    ManagerState& now = *current.load();
    const bool transmitter = transmitterMode.load();
    if (radioUnavailable()) {
        transmitter ? now.stopTransmitting() : now.stopReceiving();
        return;
    }
    const bool open = wire::decodeBody<AsyncSquelchChanged>(packet).state == 1;
    if (transmitter) {
        open ? now.startTransmitting() : now.stopTransmitting();
    } else if (stateId.load() != Sending) {
        open ? now.startReceiving() : now.stopReceiving();
    }
}

bool ManagerCore::radioReceives() {
    return !squelchActivated.load() || manager.getSquelchState().getCode() == Success ||
           manager.getPttState().getCode() == Success;
}

bool ManagerCore::takesPttNotices() const {
    return administrator.load() == 0 && connected.load() && !busy.load() && !broken.load();
}

void ManagerCore::onAsyncPttChanged(const Packet& packet) {
    if (!takesPttNotices()) {
        return;
    }
    const auto hold = lockStateForNotice();
    if (!hold || !takesPttNotices()) {
        return;
    }
    const auto notice = wire::decodeBody<AsyncPttChanged>(packet);
    const std::string holder = pttHolder(notice);
    // The login as the gateway knows it: as it was sent, cut to its field.
    const bool own = holder == FixedText<32>::of(snapshot().login).str();
    const bool transmitter = transmitterMode.load();
    // Listeners may unregister while they are called.
    const std::vector<PropertyChangeListener*> listeners = radioListenersCopy();
    const auto tellPtt = [&](bool on) {
        for (PropertyChangeListener* listener : listeners) {
            listener->onSetPtt(on);
        }
    };

    if (radioUnavailable()) {
        current.load()->stopReceiving();
        return;
    }
    if (own && notice.state != 0) {
        // This console's PTT is on the air.
        if (!transmitter && stateId.load() != Sending) {
            changeState(*sending);
        }
        tellPtt(true);
        return;
    }
    if (notice.state == 1) {
        properties.setValue(RadioProperty::PttUserName, RadioPropertyValue(holder));
        tellPtt(false);
        transmitter ? current.load()->startTransmitting() : current.load()->startReceiving();
    } else if (notice.state == 0) {
        properties.remValue(RadioProperty::PttUserName);
        tellPtt(false);
        if (transmitter) {
            changeState(*transmitting);
            current.load()->stopTransmitting();
        } else if (!own) {
            changeState(*receiving);
            current.load()->stopReceiving();
        } else {
            // This console's PTT was released: does the radio still receive?
            const bool receives = radioReceives();
            if (receives) {
                changeState(*receiving);
            } else if (stateId.load() == Idle) {
                manager.requestPlayback(false, false, true);
            } else {
                changeState(*idle);
            }
            manager.requestPlayback(receives, false, !receives);
        }
    } else {
        properties.remValue(RadioProperty::PttUserName);
    }
    manager.decodePttUserName();
    for (PropertyChangeListener* listener : listeners) {
        if (!busy.load()) {
            listener->onPropertiesChange(properties);
        }
    }
}

}  // namespace nox
