#pragma once
// The third administration page: a local serial port of this PC joined to one of the
// gateway's two serial ports. Local bytes go to the gateway from a sender thread of
// the page; the gateway's bytes come through the link's pass-through sink, are copied
// there and written to the local port on the UI thread, which owns it.

#include <QByteArray>
#include <QIcon>
#include <QSerialPort>
#include <QTimer>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "AdminPropertyPage.h"
#include "nox/SerialPassThroughDataSink.h"

namespace orca::admin {

class CPassThroughPicture;

class CRS232PropertyPage : public CAdminPropertyPage, public nox::SerialPassThroughDataSink {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 161;
    static constexpr int kCaptionId = 153;
    static constexpr int kListIconId = 184;

    enum ControlId : int {
        kIdProgressGroup = 1103,
        kIdPicture = 1099,
        kIdSettingsGroup = 1098,
        kIdServerPort = 1102,
        kIdClientPort = 1100,
        kIdSpeed = 1088,
        kIdParity = 1094,
        kIdStopBits = 1095,
        kIdDataBits = 1093,
        kIdHandshaking = 1096,
        kIdConnect = 1012,
        kIdDisconnect = 1013,
    };
    static constexpr int kModeRefused = 2813;
    static constexpr int kStillPicture = 166;
    static constexpr int kConnectIconId = 186;
    static constexpr int kDisconnectIconId = 185;
    static constexpr int kPictureWidth = 256;
    static constexpr int kPictureHeight = 64;
    /// The animation: 166, 170 to 176, back to 170, 166, 177 to 183, back to 177.
    static constexpr std::array<int, 28> kFrames{166, 170, 171, 172, 173, 174, 175, 176, 175, 174,
                                                 173, 172, 171, 170, 166, 177, 178, 179, 180, 181,
                                                 182, 183, 182, 181, 180, 179, 178, 177};
    static constexpr int kFramePeriodMs = 333;
    /// The largest read from the local port, and of one pass-through record.
    static constexpr int kReadChunk = 4096;
    /// The local port's input and output queues.
    static constexpr int kQueueBytes = 2024;
    /// The gateway's bytes waiting for the local port, at most (the port's own buffer
    /// included); more are dropped and counted.
    static constexpr qint64 kMaxPendingOutput = 64 * 1024;
    /// The local bytes waiting for the link, at most; more are dropped and counted.
    static constexpr qint64 kMaxPendingInput = 256 * 1024;
    static constexpr int kSpeeds[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                      19200, 38400, 56000, 57600, 115200, 128000, 256000};

    /// How long a mode change waits for the gateway; tests shorten it.
    static inline std::atomic<int> serialModeWaitMs{30000};

    explicit CRS232PropertyPage(CServerConnection& connection);
    /// Takes the sink from the link first: the link never calls a page that has gone.
    ~CRS232PropertyPage() override;

    void OnInitialUpdate() override;

    /// The link's worker: copies the bytes for the UI thread and returns at once.
    void onPassThroughData(const std::uint8_t* data, int length) override;
    void onPassThroughEvent(std::uint32_t) override {}

    bool IsRunning() const { return m_running; }
    bool IsAnimating() const { return m_animating; }
    int FrameIndex() const { return m_frame; }
    /// The picture shown now.
    int PictureId() const { return m_animating ? kFrames[size_t(m_frame)] : kStillPicture; }
    const QIcon& Picture(int id) const;
    QSerialPort& LocalPort() { return m_port; }
    /// Bytes dropped because the local port or the link could not take them.
    std::uint64_t DroppedOutput() const { return m_droppedOutput.load(); }
    std::uint64_t DroppedInput() const { return m_droppedInput.load(); }

protected:
    QWidget* CreateControl(const orca::DialogControl& control, QWidget* parent) override;

private:
    struct Chunk {
        int port;
        QByteArray bytes;
    };

    void scanPorts();
    void openLocalPort();
    void applyLineSettings();
    void selectCurrentSettings();
    void onConnect();
    void onDisconnect();
    void onModeChanged(bool starting, bool done, int gatewayPort);
    void onLocalBytes();
    void onLocalError(QSerialPort::SerialPortError error);
    void flushOutput();
    void onTick();
    void setAnimating(bool animating);
    void setSettingsEnabled(bool enabled);
    /// Connect or Disconnect shown, and whether it can be pressed.
    void showButton(int id, bool enabled);
    void registerSink(bool registered);
    bool startModeChange(bool starting);
    void sendLoop(std::stop_token stop);

    QSerialPort m_port;
    QTimer m_timer;
    std::vector<std::pair<int, QIcon>> m_pictures;
    CPassThroughPicture* m_picture = nullptr;
    bool m_running = false;
    bool m_animating = false;
    bool m_sinkRegistered = false;
    int m_frame = 0;
    int m_gatewayPort = 0;

    std::mutex m_outputMutex;  // guards m_output and m_flushPosted
    QByteArray m_output;
    bool m_flushPosted = false;
    std::atomic<std::uint64_t> m_droppedOutput{0};

    std::mutex m_inputMutex;  // guards m_input and m_inputBytes
    std::condition_variable_any m_inputReady;
    std::deque<Chunk> m_input;
    qint64 m_inputBytes = 0;
    std::atomic<std::uint64_t> m_droppedInput{0};
    std::jthread m_sender;  // last: it uses everything above
};

}  // namespace orca::admin
