/*
 * Shows live keyboard readings: a worker thread reads both keyboards and posts each result to the
 * UI thread, where apply redraws what differs from the last one. The members that remember what is
 * shown are used on the UI thread alone and so need no lock. The worker uses the dialog through
 * its this pointer, so it has to be joined before the dialog goes, whether by OK, Cancel or a
 * plain delete.
 */
#include "keyboard/KeyboardTesterDialog.h"

#include "CentreOnOwner.h"
#include "NoxModule.h"
#include "keyboard/LptPort.h"
#include "settings/ClientSettings.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>

namespace {

// Does not own the tester. The constructor sets it, and ended or the destructor clears it.
CKeyboardTesterDialog* g_tester = nullptr;

constexpr int kFirstPinBox = 1066;  // data 0 to 7, then BUSY at 1074
constexpr int kBusyBox = 1074;
constexpr int kFirstBitBox = 1075;  // USB bits 0 to 7
constexpr int kPortName = 1146;
constexpr int kPortAddress = 1144;
constexpr int kPortStatus = 1148;
constexpr int kUsbStatus = 1162;

constexpr int kPortAbsentString = 219;
constexpr int kPortPresentString = 220;
constexpr int kUsbNotFoundString = 221;
constexpr int kUsbWorksString = 222;
constexpr int kUsbNoDriverString = 223;
constexpr int kUsbInitFailedString = 224;
constexpr int kUsbDisconnectedString = 225;

// A successful read settles the matter before the earlier stages are looked at; otherwise the
// first stage that failed names the status. A keyboard found and opened but not read gives string
// 225.
int usbStringFor(const CUsbKeyboardModule::Reading& usb) {
    if (!usb.libraryLoaded) return kUsbNoDriverString;
    if (usb.keysRead) return kUsbWorksString;
    if (!usb.found) return kUsbNotFoundString;
    if (!usb.opened) return kUsbInitFailedString;
    return kUsbDisconnectedString;
}

}  // namespace

CKeyboardTesterDialog* CKeyboardTesterDialog::Current() { return g_tester; }

CKeyboardTesterDialog* CKeyboardTesterDialog::Open(QWidget* mainWindow, CClientSettings& settings) {
    if (g_tester) {
        g_tester->show();
        g_tester->raise();
        g_tester->activateWindow();
        return g_tester;
    }
    auto* tester = new CKeyboardTesterDialog(mainWindow, settings);
    tester->setAttribute(Qt::WA_DeleteOnClose);
    if (!tester->Create(mainWindow)) {
        // The constructor has already registered the tester, and the destructor takes that back,
        // so Current returns null after a failed Open.
        delete tester;
        return nullptr;
    }
    tester->show();
    return tester;
}

CKeyboardTesterDialog::CKeyboardTesterDialog(QWidget* parent, CClientSettings& settings)
    : CNoxModuleDialog(kTemplateId, parent), m_settings(settings) {
    g_tester = this;
}

CKeyboardTesterDialog::~CKeyboardTesterDialog() {
    // A tester deleted directly never passes through ended, so the thread is stopped here as well.
    stopWorker();
    // A closed tester may be deleted after a new one has opened; the test keeps it from clearing
    // the new one's entry.
    if (g_tester == this) g_tester = nullptr;
}

// The box ids run without a gap from 1066 to 1082: eight data lines, BUSY, eight USB bits.
bool CKeyboardTesterDialog::OnInitDialog() {
    // The boxes only show the lines; the operator cannot change them.
    for (int id = kFirstPinBox; id < kFirstBitBox + 8; ++id) {
        if (QWidget* box = GetDlgItem(id)) {
            box->setAttribute(Qt::WA_TransparentForMouseEvents);
            box->setFocusPolicy(Qt::NoFocus);
        }
    }
    orca::centreOnOwner(*this);
    m_worker = std::jthread([this](std::stop_token stop) { run(stop); });
    return true;
}

void CKeyboardTesterDialog::run(std::stop_token stop) {
    while (!stop.stop_requested()) {
        // Both keyboards are read before the lock is taken, so a slow USB transfer never holds
        // m_wakeMutex.
        const Reading reading{m_settings.getLptPort().read(), m_settings.getUsbKeyboard().read()};
        // The dialog outlives this thread (closing joins it), and Qt drops what is
        // still queued for it once it is gone.
        QMetaObject::invokeMethod(this, [this, reading] { apply(reading); }, Qt::QueuedConnection);
        std::unique_lock lock(m_wakeMutex);
        // The predicate is always false, so a bare notify does not end the wait. It ends after
        // kReadPeriod or at the stop request, which spares a closing dialog the rest of the
        // period.
        m_wake.wait_for(lock, stop, kReadPeriod, [] { return false; });
    }
}

// May be called twice, as by ended and then the destructor: after the join the thread is no longer
// joinable. The join waits for a read in progress.
void CKeyboardTesterDialog::stopWorker() {
    if (!m_worker.joinable()) return;
    m_worker.request_stop();
    m_wake.notify_all();
    m_worker.join();
}

void CKeyboardTesterDialog::ended() {
    stopWorker();
    // A closed tester is gone for the program even before Qt deletes it: the next
    // Open makes a live one.
    if (g_tester == this) g_tester = nullptr;
}

void CKeyboardTesterDialog::OnOK() {
    ended();
    CNoxModuleDialog::OnOK();
}

void CKeyboardTesterDialog::OnCancel() {
    ended();
    CNoxModuleDialog::OnCancel();
}

void CKeyboardTesterDialog::apply(const Reading& reading) {
    // Takes the flag and clears it in one step, so both halves of the first reading are forced and
    // later ones are not.
    const bool forced = std::exchange(m_forced, false);
    refreshPort(reading.port, forced);
    refreshUsb(reading.usb, forced);
}

// Bit i of the mask belongs to box firstBox + i: mask 0x05 from 1066 fills 1066 and 1068. The
// partly checked state is what draws a box as filled.
void CKeyboardTesterDialog::showLines(int firstBox, int count, unsigned pressedMask) {
    for (int i = 0; i < count; ++i) {
        if (auto* box = qobject_cast<QCheckBox*>(GetDlgItem(firstBox + i)))
            box->setCheckState((pressedMask >> i) & 1 ? Qt::PartiallyChecked : Qt::Unchecked);
    }
}

template <std::size_t N>
void CKeyboardTesterDialog::enableControls(const std::array<int, N>& ids, bool enabled) {
    for (int id : ids)
        if (QWidget* w = GetDlgItem(id)) w->setEnabled(enabled);
}

void CKeyboardTesterDialog::setText(int id, const QString& text) {
    if (auto* label = qobject_cast<QLabel*>(GetDlgItem(id))) label->setText(text);
}

void CKeyboardTesterDialog::refreshPort(std::uint16_t reading, bool forced) {
    const int data = reading & 0xFF;
    const bool present = CLptPort::keyboardPresent(reading);
    // BUSY counts only while the keyboard is present, and unlike the data lines it is pressed when
    // its bit is set.
    const int busy = present && ((reading >> 8) & CLptPort::kStatusBusy) ? 1 : 0;
    if (present) {
        if (forced || data != m_shownData || busy != m_shownBusy) {
            // A data line is pressed when it reads 0.
            showLines(kFirstPinBox, 8, ~unsigned(data) & 0xFF);
            showLines(kBusyBox, 1, unsigned(busy));
            m_shownData = data;
            m_shownBusy = busy;
        }
    } else if (forced || (m_shownData >= 0 && m_shownData != 0xFF) || m_shownBusy == 1) {
        // Nine boxes in one call, because BUSY directly follows the data lines.
        showLines(kFirstPinBox, 9, 0);
        // Stored as all released, so further readings without a keyboard redraw nothing.
        m_shownData = 0xFF;
        m_shownBusy = 0;
    }
    // An empty optional differs from both true and false, so the first reading sets the group even
    // without the forced flag.
    if (forced || m_portPresent != present) {
        enableControls(kPortGroup, present);
        setText(kPortStatus, GetNoxModule().LoadLangString(present ? kPortPresentString : kPortAbsentString));
        m_portPresent = present;
    }
    // The settings dialog may move the port while the tester is open.
    const CLptPort& port = m_settings.getLptPort();
    setText(kPortName, port.getName());
    setText(kPortAddress, QString::number(static_cast<std::uint32_t>(port.getBaseAddress()), 16).toUpper());
}

void CKeyboardTesterDialog::refreshUsb(const CUsbKeyboardModule::Reading& usb, bool forced) {
    if (usb.keysRead) {
        if (forced || usb.keys != m_shownKeys) {
            // Key bits read 0 while pressed: 0xFE inverts to 0x01 and fills the first box.
            showLines(kFirstBitBox, 8, ~unsigned(usb.keys) & 0xFF);
            m_shownKeys = usb.keys;
        }
    } else if (forced || (m_shownKeys >= 0 && m_shownKeys != 0xFF)) {
        showLines(kFirstBitBox, 8, 0);
        m_shownKeys = 0xFF;
    }
    if (forced || m_usbRead != usb.keysRead) {
        enableControls(kUsbGroup, usb.keysRead);
        setText(kUsbStatus, GetNoxModule().LoadLangString(usbStringFor(usb)));
        m_usbRead = usb.keysRead;
    }
}
