/*
 * Joins a serial port of this PC to a port of the gateway and shows the link's state.
 * OnInitialUpdate fills the boxes and opens the local port; onConnect starts a worker that
 * switches the gateway's mode, and onModeChanged brings its answer back to the UI thread, where
 * m_running is set. Local bytes then pass from onLocalBytes through m_input to sendLoop on the
 * sender thread. Gateway bytes arrive in onPassThroughData, wait in m_output and are written by
 * flushOutput. Each queue has its own mutex and size limit, and bytes beyond the limit are dropped
 * and counted.
 */
#include "RS232PropertyPage.h"

#include <QComboBox>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

#include "NoxModule.h"
#include "SerialPortEnumerator.h"
#include "ServerConnection.h"

namespace orca::admin {

namespace {

constexpr int kButtonIconSize = 16;
// Each item array pairs by position with the value array after it: fill gives text 161 the value 0
// and text 163 the value 2. Adding a choice means extending both arrays, since fill accepts only
// equal lengths.
constexpr int kParityItems[] = {158, 159, 160};
constexpr int kParityValues[] = {0, 1, 2};
constexpr int kStopBitItems[] = {161, 163};
constexpr int kStopBitValues[] = {0, 2};
constexpr int kDataBitItems[] = {154, 155, 156, 157};
constexpr int kDataBitValues[] = {5, 6, 7, 8};
constexpr int kHandshakeItems[] = {164, 165, 166};
constexpr int kHandshakeValues[] = {0, 1, 2};
// The boxes that setSettingsEnabled switches together. The two port boxes are not among them,
// because another local port must remain selectable after one fails to open.
constexpr int kSettingBoxes[] = {CRS232PropertyPage::kIdSpeed, CRS232PropertyPage::kIdDataBits,
                                 CRS232PropertyPage::kIdParity, CRS232PropertyPage::kIdStopBits,
                                 CRS232PropertyPage::kIdHandshaking};

QSerialPort::Parity parityOf(int value) {
    switch (value) {
    case 1: return QSerialPort::OddParity;
    case 2: return QSerialPort::EvenParity;
    default: return QSerialPort::NoParity;
    }
}

// The reverse of parityOf. Mark and space parity give -1, which no item carries, so selectValue
// then leaves the box as it is.
int parityValue(QSerialPort::Parity parity) {
    switch (parity) {
    case QSerialPort::OddParity: return 1;
    case QSerialPort::EvenParity: return 2;
    case QSerialPort::NoParity: return 0;
    default: return -1;
    }
}

// Takes the item's value, not its index: the second stop bits item has index 1 but value 2, and so
// gives TwoStop.
QSerialPort::StopBits stopBitsOf(int value) {
    return value == 2 ? QSerialPort::TwoStop : value == 1 ? QSerialPort::OneAndHalfStop : QSerialPort::OneStop;
}

int stopBitsValue(QSerialPort::StopBits bits) {
    switch (bits) {
    case QSerialPort::OneStop: return 0;
    case QSerialPort::OneAndHalfStop: return 1;
    case QSerialPort::TwoStop: return 2;
    default: return -1;
    }
}

int flowValue(QSerialPort::FlowControl flow) {
    switch (flow) {
    case QSerialPort::NoFlowControl: return 0;
    case QSerialPort::HardwareControl: return 1;
    case QSerialPort::SoftwareControl: return 2;
    default: return -1;
    }
}

// The value is stored as the item's data, so selectValue and selectedValue work by value and do
// not depend on the order of the items.
template <std::size_t N>
void fill(QComboBox* box, const int (&texts)[N], const int (&values)[N]) {
    if (!box)
        return;
    box->clear();
    for (std::size_t i = 0; i < N; ++i)
        box->addItem(GetNoxModule().LoadLangString(texts[i]), values[i]);
}

/// Selects the first item of that value; no change when none has it.
void selectValue(QComboBox* box, int value) {
    if (!box)
        return;
    const int index = box->findData(value);
    if (index >= 0)
        box->setCurrentIndex(index);
}

// The fallback is returned for a missing box as well as for one with nothing selected, so callers
// need no check of their own.
int selectedValue(const QComboBox* box, int fallback) {
    return box && box->currentIndex() >= 0 ? box->currentData().toInt() : fallback;
}

}  // namespace

/// The picture of the link: the current frame, 256 x 64, centred.
class CPassThroughPicture : public QWidget {
public:
    CPassThroughPicture(const CRS232PropertyPage& page, QWidget* parent) : QWidget(parent), m_page(page) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The frame is looked up at each paint, so onTick and setAnimating only change the page's
        // state and ask for an update.
        const QIcon& icon = m_page.Picture(m_page.PictureId());
        // In a widget 300 wide the left edge is 150 - 128 = 22. A widget narrower than the picture
        // gives a negative corner, and both sides are cut equally.
        const QPoint corner(width() / 2 - CRS232PropertyPage::kPictureWidth / 2,
                            height() / 2 - CRS232PropertyPage::kPictureHeight / 2);
        icon.paint(&painter, QRect(corner, QSize(CRS232PropertyPage::kPictureWidth, CRS232PropertyPage::kPictureHeight)));
    }

private:
    const CRS232PropertyPage& m_page;
};

CRS232PropertyPage::CRS232PropertyPage(CServerConnection& connection)
    : CAdminPropertyPage(connection, kTemplateId, kListIconId, kCaptionId) {
    // The still picture must stay first in the list: Picture falls back to the front entry for an
    // id it does not find.
    std::vector<int> ids{kStillPicture};
    for (int id = 170; id <= 183; ++id)
        ids.push_back(id);
    for (const int id : ids)
        m_pictures.emplace_back(id, GetNoxModule().LoadLangIcon(id, kPictureWidth, kPictureHeight));
    m_timer.setInterval(kFramePeriodMs);
    connect(&m_timer, &QTimer::timeout, this, &CRS232PropertyPage::onTick);
    connect(&m_port, &QSerialPort::readyRead, this, &CRS232PropertyPage::onLocalBytes);
    connect(&m_port, &QSerialPort::errorOccurred, this, &CRS232PropertyPage::onLocalError);
    // Each report of written bytes makes room in the port's buffer, so flushOutput runs again and
    // sends the next part of m_output until nothing is left.
    connect(&m_port, &QSerialPort::bytesWritten, this, [this] { flushOutput(); });
    // Started last, when the queue, mutex and condition it uses exist. It sleeps until
    // onLocalBytes queues the first chunk.
    m_sender = std::jthread([this](std::stop_token stop) { sendLoop(stop); });
}

// The sender is joined by its own destructor. As the last member declared it is destroyed first,
// while the queue and mutex it uses are still there.
CRS232PropertyPage::~CRS232PropertyPage() {
    registerSink(false);
    // A send in progress ends within the link's own wait; nothing queued goes after it.
    m_sender.request_stop();
    if (m_port.isOpen())
        m_port.close();
}

const QIcon& CRS232PropertyPage::Picture(int id) const {
    for (const auto& [pictureId, icon] : m_pictures)
        if (pictureId == id)
            return icon;
    return m_pictures.front().second;
}

// The picture control is replaced by the page's own widget and remembered for repainting. Until
// then m_picture is null, which is why its users check it.
QWidget* CRS232PropertyPage::CreateControl(const orca::DialogControl& control, QWidget* parent) {
    if (control.id != kIdPicture)
        return CAdminPropertyPage::CreateControl(control, parent);
    m_picture = new CPassThroughPicture(*this, parent);
    return m_picture;
}

void CRS232PropertyPage::OnInitialUpdate() {
    for (const int id : {int(kIdProgressGroup), int(kIdSettingsGroup), int(kIdServerPort), int(kIdClientPort),
                         int(kIdSpeed), int(kIdParity), int(kIdStopBits), int(kIdDataBits), int(kIdHandshaking)})
        AddControl(id, ANCHOR_TOP_LEFT, ANCHOR_TOP_RIGHT);
    AddControl(kIdPicture, ANCHOR_TOP_CENTER);
    for (int label = 30000; label <= 30006; ++label)
        AddControl(label, ANCHOR_TOP_LEFT);
    AddControl(kIdConnect, ANCHOR_BOTTOM_LEFT);
    AddControl(kIdDisconnect, ANCHOR_BOTTOM_LEFT);
    CAdminPropertyPage::OnInitialUpdate();
    RegisterControls();

    auto* speed = qobject_cast<QComboBox*>(GetDlgItem(kIdSpeed));
    if (speed) {
        speed->clear();
        for (const int value : kSpeeds)
            speed->addItem(QString::number(value), value);
    }
    // The boxes must be filled before openLocalPort runs below, because selectCurrentSettings can
    // select only values that already have an item.
    fill(qobject_cast<QComboBox*>(GetDlgItem(kIdParity)), kParityItems, kParityValues);
    fill(qobject_cast<QComboBox*>(GetDlgItem(kIdStopBits)), kStopBitItems, kStopBitValues);
    fill(qobject_cast<QComboBox*>(GetDlgItem(kIdDataBits)), kDataBitItems, kDataBitValues);
    fill(qobject_cast<QComboBox*>(GetDlgItem(kIdHandshaking)), kHandshakeItems, kHandshakeValues);
    if (auto* server = qobject_cast<QComboBox*>(GetDlgItem(kIdServerPort)))
        server->setCurrentIndex(0);

    const std::pair<int, int> buttons[] = {{kIdConnect, kConnectIconId}, {kIdDisconnect, kDisconnectIconId}};
    for (const auto& [id, icon] : buttons)
        if (auto* button = qobject_cast<QPushButton*>(GetDlgItem(id)))
            button->setIcon(GetNoxModule().LoadLangIcon(icon, kButtonIconSize, kButtonIconSize));
    if (auto* button = qobject_cast<QPushButton*>(GetDlgItem(kIdConnect)))
        connect(button, &QPushButton::clicked, this, &CRS232PropertyPage::onConnect);
    if (auto* button = qobject_cast<QPushButton*>(GetDlgItem(kIdDisconnect)))
        connect(button, &QPushButton::clicked, this, &CRS232PropertyPage::onDisconnect);

    scanPorts();
    openLocalPort();
    // Connected after the first open, so from here on a new choice closes the old port and opens
    // the chosen one.
    if (auto* client = qobject_cast<QComboBox*>(GetDlgItem(kIdClientPort)))
        connect(client, &QComboBox::currentIndexChanged, this, [this] { openLocalPort(); });
    // Only the boxes whose values applyLineSettings reads are connected.
    for (const int id : {int(kIdSpeed), int(kIdParity), int(kIdStopBits)})
        if (auto* box = qobject_cast<QComboBox*>(GetDlgItem(id)))
            connect(box, &QComboBox::currentIndexChanged, this, [this] { applyLineSettings(); });
    // The timer runs for the page's whole life; onTick ignores it while nothing is animated.
    m_timer.start();
}

void CRS232PropertyPage::scanPorts() {
    auto* client = qobject_cast<QComboBox*>(GetDlgItem(kIdClientPort));
    if (!client)
        return;
    // Clearing and filling the box changes its index, and each such change would otherwise reopen
    // the port once the box is connected.
    const QSignalBlocker quiet(client);
    client->clear();
    for (const LocalSerialPort& port : CSerialPortEnumerator::Ports())
        client->addItem(port.name, port.path);
    // With no port found the index is -1, which openLocalPort takes as an empty path, leaving
    // Connect disabled.
    client->setCurrentIndex(client->count() > 0 ? 0 : -1);
}

void CRS232PropertyPage::setSettingsEnabled(bool enabled) {
    for (const int id : kSettingBoxes)
        if (QWidget* box = GetDlgItem(id))
            box->setEnabled(enabled);
}

// Hides the other button of the pair before showing this one, so the two are not visible together.
// Disconnect is shown disabled while a mode change is awaited.
void CRS232PropertyPage::showButton(int id, bool enabled) {
    QWidget* shown = GetDlgItem(id);
    QWidget* other = GetDlgItem(id == kIdConnect ? kIdDisconnect : kIdConnect);
    if (other)
        other->hide();
    if (shown) {
        shown->show();
        shown->setEnabled(enabled);
    }
}

// Safe to call repeatedly, since an open port is closed first. If there is no path or the open
// fails, the settings and Connect are disabled, but the client port box is left alone so that
// another port can be tried.
void CRS232PropertyPage::openLocalPort() {
    if (m_port.isOpen())
        m_port.close();
    auto* client = qobject_cast<QComboBox*>(GetDlgItem(kIdClientPort));
    const QString path = client && client->currentIndex() >= 0 ? client->currentData().toString() : QString();
    bool available = !path.isEmpty();
    if (available) {
        m_port.setPortName(path);
        m_port.setReadBufferSize(kQueueBytes);
        available = m_port.open(QIODevice::ReadWrite);
        if (!available)
            m_port.clearError();
    }
    setSettingsEnabled(available);
    showButton(kIdConnect, available);
    if (available)
        selectCurrentSettings();
}

void CRS232PropertyPage::selectCurrentSettings() {
    // The boxes are being set from the port here. Without the blockers each selection would call
    // applyLineSettings, which would write half-updated box values back to the port.
    const QSignalBlocker speed(GetDlgItem(kIdSpeed));
    const QSignalBlocker parity(GetDlgItem(kIdParity));
    const QSignalBlocker stop(GetDlgItem(kIdStopBits));
    selectValue(qobject_cast<QComboBox*>(GetDlgItem(kIdSpeed)), int(m_port.baudRate()));
    selectValue(qobject_cast<QComboBox*>(GetDlgItem(kIdDataBits)), int(m_port.dataBits()));
    selectValue(qobject_cast<QComboBox*>(GetDlgItem(kIdParity)), parityValue(m_port.parity()));
    selectValue(qobject_cast<QComboBox*>(GetDlgItem(kIdStopBits)), stopBitsValue(m_port.stopBits()));
    selectValue(qobject_cast<QComboBox*>(GetDlgItem(kIdHandshaking)), flowValue(m_port.flowControl()));
}

void CRS232PropertyPage::applyLineSettings() {
    if (!m_port.isOpen())
        return;
    // The data bits and handshaking boxes are never applied: 8 bits, no flow control.
    m_port.setBaudRate(selectedValue(qobject_cast<QComboBox*>(GetDlgItem(kIdSpeed)), int(m_port.baudRate())));
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(parityOf(selectedValue(qobject_cast<QComboBox*>(GetDlgItem(kIdParity)), 0)));
    m_port.setStopBits(stopBitsOf(selectedValue(qobject_cast<QComboBox*>(GetDlgItem(kIdStopBits)), 0)));
    m_port.setFlowControl(QSerialPort::NoFlowControl);
}

// Calls that change nothing return early, so the ending paths can all unregister without knowing
// whether another has already done so.
void CRS232PropertyPage::registerSink(bool registered) {
    if (registered == m_sinkRegistered)
        return;
    Connection().getManager().setSerialPassThroughDataSink(registered ? this : nullptr);
    m_sinkRegistered = registered;
}

// The worker captures the connection and port number by value but not the page, and reports
// through the window handle, so the result reaches onModeChanged by message. A return of false
// means no worker started and no message will come, so the caller must restore the page itself.
bool CRS232PropertyPage::startModeChange(bool starting) {
    CServerConnection* connection = &Connection();
    const int port = m_gatewayPort;
    return StartWorker([connection, starting, port](std::uint64_t handle, std::stop_token stop) {
        const auto result =
            connection->changeSerialMode(port, starting ? nox::SerialPassThroughOn : nox::SerialPassThroughOff);
        // Success needs both an answer within the wait, 30 seconds by default, and an answer that
        // is not a failure. A timeout or a stop request counts as not done.
        const bool done =
            result->waitFor(std::chrono::milliseconds(serialModeWaitMs.load()), stop) && !result->failed();
        Post(handle, [starting, done, port](CAdminPropertyPage& page) {
            static_cast<CRS232PropertyPage&>(page).onModeChanged(starting, done, port);
        });
    });
}

void CRS232PropertyPage::onConnect() {
    if (m_running || IsWorking() || !m_port.isOpen())
        return;
    auto* server = qobject_cast<QComboBox*>(GetDlgItem(kIdServerPort));
    // The gateway's port is the box's index, not its item's value.
    m_gatewayPort = server ? std::max(0, server->currentIndex()) : 0;
    // Registered first, so that nothing the gateway sends right after its answer is lost;
    // the dialog hears of the start before the worker can post the answer.
    registerSink(true);
    PostToDialog(WM_PASSTHROUGH_STARTED);
    if (!startModeChange(true)) {
        registerSink(false);
        PostToDialog(WM_PASSTHROUGH_STOPPED);
        return;
    }
    // Disconnect takes Connect's place but stays disabled until onModeChanged confirms the start;
    // m_running is still false, so local bytes are not queued yet.
    showButton(kIdDisconnect, false);
    setSettingsEnabled(false);
    if (QWidget* box = GetDlgItem(kIdServerPort))
        box->setEnabled(false);
    if (QWidget* box = GetDlgItem(kIdClientPort))
        box->setEnabled(false);
    setAnimating(true);
}

void CRS232PropertyPage::onDisconnect() {
    if (!m_running || IsWorking())
        return;
    // Cleared before the worker starts, so that onLocalBytes stops queuing at once and does not
    // wait for the gateway's answer.
    m_running = false;
    registerSink(false);
    setAnimating(false);
    showButton(kIdDisconnect, false);
    // Without a worker no answer will arrive, so the page is returned to its idle state directly.
    if (!startModeChange(false))
        onModeChanged(false, false, m_gatewayPort);
}

// Only a confirmed start leads to the running state. A refused start and any stop, whether
// confirmed or not, share the path back to idle; only the refused start is reported to the user.
void CRS232PropertyPage::onModeChanged(bool starting, bool done, int gatewayPort) {
    if (starting && done) {
        m_running = true;
        showButton(kIdDisconnect, true);
        // Bytes that came while the answer was awaited go now.
        onLocalBytes();
        return;
    }
    m_running = false;
    registerSink(false);
    setAnimating(false);
    for (const int id : {int(kIdServerPort), int(kIdClientPort)})
        if (QWidget* box = GetDlgItem(id))
            box->setEnabled(true);
    // The port may have been closed by onLocalError in the meantime, so Connect is offered again
    // only if it is still open.
    const bool open = m_port.isOpen();
    setSettingsEnabled(open);
    showButton(kIdConnect, open);
    PostToDialog(WM_PASSTHROUGH_STOPPED);
    // The gateway port is a zero-based index; index 0 is shown as port 1.
    if (starting)
        Tell(kModeRefused, QMessageBox::Warning, QString::number(gatewayPort + 1));
}

void CRS232PropertyPage::setAnimating(bool animating) {
    m_animating = animating;
    m_frame = 0;
    if (m_picture)
        m_picture->update();
}

void CRS232PropertyPage::onTick() {
    if (!m_animating)
        return;
    // Wraps after the last of the 28 frames: 27 + 1 gives 0. At 333 ms a frame, one round takes
    // about 9.3 seconds.
    m_frame = (m_frame + 1) % int(kFrames.size());
    if (m_picture)
        m_picture->update();
}

void CRS232PropertyPage::onLocalBytes() {
    if (!m_running) {
        return;
    }
    // Everything there now, in records of at most 4096 bytes: nothing waits for more.
    while (m_port.bytesAvailable() > 0) {
        QByteArray bytes = m_port.read(kReadChunk);
        if (bytes.isEmpty())
            break;
        std::lock_guard hold(m_inputMutex);
        // A chunk is queued whole or dropped whole. With 260000 bytes pending, 4096 more would
        // make 264096, above the limit of 262144, so all 4096 are dropped; the loop goes on so
        // that the port is still drained.
        if (m_inputBytes + bytes.size() > kMaxPendingInput) {
            m_droppedInput += std::uint64_t(bytes.size());
            continue;
        }
        m_inputBytes += bytes.size();
        m_input.push_back({m_gatewayPort, std::move(bytes)});
        m_inputReady.notify_one();
    }
}

void CRS232PropertyPage::sendLoop(std::stop_token stop) {
    for (;;) {
        Chunk chunk;
        {
            std::unique_lock lock(m_inputMutex);
            if (!m_inputReady.wait(lock, stop, [this] { return !m_input.empty(); }))
                return;
            // The chunk is moved out under the lock and sent after it is released, so onLocalBytes
            // can go on queuing while a send is slow.
            chunk = std::move(m_input.front());
            m_input.pop_front();
            m_inputBytes -= chunk.bytes.size();
        }
        // The link's state lock may be held by a request in progress: this thread
        // waits for it, never the UI thread.
        Connection().sendPassThroughData(chunk.port, reinterpret_cast<const std::uint8_t*>(chunk.bytes.constData()),
                                         int(chunk.bytes.size()));
    }
}

void CRS232PropertyPage::onPassThroughData(const std::uint8_t* data, int length) {
    if (length <= 0)
        return;
    std::lock_guard hold(m_outputMutex);
    // Fills the room that is left and drops the tail. With 65000 bytes waiting and 1000 arriving,
    // the room is 536, so 536 are kept and 464 counted as dropped.
    const qint64 room = std::max<qint64>(0, kMaxPendingOutput - m_output.size());
    const qint64 taken = std::min<qint64>(room, length);
    m_output.append(reinterpret_cast<const char*>(data), qsizetype(taken));
    m_droppedOutput += std::uint64_t(length - taken);
    // One posted flush serves all the bytes that gather before it runs, so a burst of data does
    // not flood the UI thread with messages.
    if (!m_flushPosted && taken > 0) {
        m_flushPosted = true;
        Post(Handle(), [](CAdminPropertyPage& page) { static_cast<CRS232PropertyPage&>(page).flushOutput(); });
    }
}

void CRS232PropertyPage::flushOutput() {
    QByteArray chunk;
    {
        std::lock_guard hold(m_outputMutex);
        // Cleared under the same lock that guards the output, so bytes appended after this call
        // has taken its share post a new flush.
        m_flushPosted = false;
        if (m_output.isEmpty())
            return;
        if (!m_port.isOpen()) {
            m_droppedOutput += std::uint64_t(m_output.size());
            m_output.clear();
            return;
        }
        // Limits what the port's own buffer holds. With 60000 bytes still unwritten there, at most
        // 5536 more are taken and the rest stays in m_output.
        const qint64 room = std::max<qint64>(0, kMaxPendingOutput - m_port.bytesToWrite());
        chunk = m_output.left(qsizetype(room));
        m_output.remove(0, chunk.size());
    }
    // The rest goes as the port reports bytes written.
    if (!chunk.isEmpty())
        m_port.write(chunk);
}

void CRS232PropertyPage::onLocalError(QSerialPort::SerialPortError error) {
    // Other errors, such as a failed open, are left to the code that caused them; openLocalPort
    // checks the result of its own open.
    if (error != QSerialPort::ResourceError)
        return;
    // The line went away (unplugged): the pass-through ends as Disconnect ends it.
    m_port.close();
    // The port is closed before this, so when the stop completes onModeChanged finds it closed and
    // leaves Connect disabled.
    if (m_running)
        onDisconnect();
    else if (!IsWorking()) {
        setSettingsEnabled(false);
        showButton(kIdConnect, false);
    }
}

}  // namespace orca::admin
