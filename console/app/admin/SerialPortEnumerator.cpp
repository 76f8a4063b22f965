/*
 * Lists ports from an installed source or, without one, from Qt's port enumeration, and maps an
 * open error to an availability. One mutex guards the installed source.
 */
#include "SerialPortEnumerator.h"

#include <QSerialPortInfo>

#include <mutex>

namespace orca::admin {

namespace {

std::mutex sourceMutex;
// Callers hold sourceMutex while they use the reference.
CSerialPortEnumerator::Source& installed() {
    static CSerialPortEnumerator::Source source;
    return source;
}

}  // namespace

std::vector<LocalSerialPort> CSerialPortEnumerator::Ports() {
    {
        // Held while the source runs, so a source must not call Ports or SetSource itself: the
        // mutex is not recursive.
        std::lock_guard hold(sourceMutex);
        if (installed())
            return installed()();
    }
    std::vector<LocalSerialPort> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports.push_back({info.portName(), info.systemLocation()});
    return ports;
}

void CSerialPortEnumerator::SetSource(Source source) {
    std::lock_guard hold(sourceMutex);
    installed() = std::move(source);
}

DeviceAvailability availabilityOf(QSerialPort::SerialPortError error) {
    switch (error) {
    case QSerialPort::NoError: return DeviceAvailability::Available;
    case QSerialPort::DeviceNotFoundError: return DeviceAvailability::NotPresent;
    case QSerialPort::PermissionError: return DeviceAvailability::InUse;
    default: return DeviceAvailability::Failed;
    }
}

}  // namespace orca::admin
