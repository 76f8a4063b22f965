#pragma once
// The local serial ports the pass-through page offers: their names to show and their
// device paths to open. The system's ports by default; tests hand their own lines.

#include <QSerialPort>
#include <QString>

#include <functional>
#include <vector>

namespace orca::admin {

struct LocalSerialPort {
    QString name;  ///< shown
    QString path;  ///< opened
};

class CSerialPortEnumerator {
public:
    using Source = std::function<std::vector<LocalSerialPort>()>;
    /// The ports now: the installed source's, else the system's.
    static std::vector<LocalSerialPort> Ports();
    /// Installs a source (empty: back to the system's ports).
    static void SetSource(Source source);
};

/// Whether a device can be opened now, as the page tells its cases apart.
enum class DeviceAvailability : int {
    Available = 0,
    NotPresent = 1,
    InUse = 2,
    Failed = -1,
};

/// The availability an open that failed with `error` reports.
DeviceAvailability availabilityOf(QSerialPort::SerialPortError error);

}  // namespace orca::admin
