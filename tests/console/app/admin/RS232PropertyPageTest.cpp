// The serial pass-through page over a real link to the gateway emulator, with a pseudo
// terminal as the local serial line: the test holds the master side, the page opens
// the slave side as its port.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QSerialPort>
#include <QTimer>

#include <algorithm>

#include "AdminTestSupport.h"
#include "UiGapBound.h"
#include "admin/RS232PropertyPage.h"
#include "admin/SerialPortEnumerator.h"
#include "wire/RecordLayouts.h"

namespace orca::admin::test {
namespace {

using Page = CRS232PropertyPage;
constexpr int kSerial = Page::kTemplateId;

/// A pseudo terminal: the master for the test, the slave's path for the page.
class PtyPair {
public:
    // If openpty fails, master_ stays -1 and path_ stays empty, so the destructor has nothing to
    // close. On success the master is made non-blocking, which lets write() and read() keep their
    // own time bounds instead of hanging in a system call.
    PtyPair() {
        int slave = -1;
        char name[256] = {};
        if (::openpty(&master_, &slave, name, nullptr, nullptr) != 0) return;
        ::close(slave);  // the page opens it by its path
        path_ = QString::fromLocal8Bit(name);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~PtyPair() {
        if (master_ >= 0) ::close(master_);
    }
    // The object owns the descriptor, and a copy would close the same number a second time.
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const QString& path() const { return path_; }
    // Sends all the bytes or reports false. The non-blocking master may take just a part, so
    // `done` advances by what was accepted. When nothing fits, poll waits up to 2000 ms for room.
    // That bound starts anew at each wait, so it limits a standstill and not the whole transfer.
    bool write(const QByteArray& bytes) {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0) {
                done += n;
                continue;
            }
            pollfd p{master_, POLLOUT, 0};
            if (::poll(&p, 1, 2000) <= 0) return false;
        }
        return true;
    }
    /// What the slave side wrote, until `count` bytes came or the bound passed.
    QByteArray read(qsizetype count, std::chrono::milliseconds bound = 5s) {
        // The result can be shorter than `count` when the bound passes, and longer when one read
        // of up to 4096 bytes brings more than was missing. Callers therefore compare the whole
        // content, which catches lost and surplus bytes alike. A read without data, or one that
        // fails, is tried again until the bound.
        QByteArray got;
        QElapsedTimer clock;
        clock.start();
        while (got.size() < count && clock.elapsed() < bound.count()) {
            char buffer[4096];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) {
                got.append(buffer, n);
                continue;
            }
            QTest::qWait(5);  // the page writes on the UI thread
        }
        return got;
    }

private:
    int master_ = -1;
    QString path_;
};

// Each test gets a fresh pseudo terminal, listed as the one local port. As a member, `pty`
// outlives TearDown() and is closed after the base fixture has cleaned up. The wait and the port
// source are static, so they must be put back for the tests that follow.
class RS232PageTest : public AdminDialogFixture {
protected:
    void SetUp() override {
        AdminDialogFixture::SetUp();
        // A shorter wait for the mode change keeps a test with a missing answer from lasting the
        // 30000 ms that TearDown() restores.
        Page::serialModeWaitMs.store(3000);
        setPorts({{QStringLiteral("ttyTEST0"), pty.path()}});
    }
    void TearDown() override {
        AdminDialogFixture::TearDown();
        CSerialPortEnumerator::SetSource({});
        Page::serialModeWaitMs.store(30000);
    }
    void setPorts(std::vector<LocalSerialPort> ports) {
        // The lambda holds its own copy of the list, because the enumerator calls it after this
        // function has returned.
        CSerialPortEnumerator::SetSource([ports] { return ports; });
    }
    Page& page() { return *static_cast<Page*>(dialog->Page(kSerial)); }
    QComboBox* box(int id) { return control<QComboBox>(kSerial, id); }
    /// Opens the dialog on the page and connects gateway port `gatewayPort`.
    void connectPort(int gatewayPort) {
        // The index in the server port box is the gateway's port number, so 1 picks the item
        // "COM2". The local port is left at the page's own choice, which is the single entry from
        // SetUp(). On a normal return the pass-through is running.
        open().ShowPage(kSerial);
        box(Page::kIdServerPort)->setCurrentIndex(gatewayPort);
        ASSERT_TRUE(control(kSerial, Page::kIdConnect)->isEnabled());
        click(kSerial, Page::kIdConnect);
        ASSERT_TRUE(waitUntil([this] { return page().IsRunning(); }));
    }
    /// The pass-through records the emulator got, in order.
    std::vector<nox::SerialData> passThrough() const {
        // The list covers what came since the emulator's last clearReceived(), so a test that
        // wants just its own traffic clears first.
        std::vector<nox::SerialData> records;
        for (const nox::Packet& p : rig->emulator().received())
            if (p.header.type == nox::RecordType::PassThroughData)
                records.push_back(nox::wire::decodeBody<nox::SerialData>(p));
        return records;
    }
    QByteArray passedBytes(int port) const {
        QByteArray bytes;
        // The header's length says how many bytes of `data` count, and anything behind them is
        // left out. Records for other ports are skipped, so bytes sent to the wrong port show up
        // as missing.
        for (const nox::SerialData& r : passThrough())
            if (r.head.port == port) bytes.append(reinterpret_cast<const char*>(r.data.data()), r.head.length);
        return bytes;
    }
    // Reads the mode the emulator holds, not what the page believes, so it proves that the request
    // took effect at the far end.
    nox::SerialMode mode(int port) const { return rig->emulator().config().serialModes[size_t(port)]; }
    // True when both the OK button and the page list are disabled. Its negation is weaker: one of
    // the two being enabled again is enough.
    bool locked() const {
        return !dialog->GetDlgItem(CNoxPropertyDialog::kIdOkButton)->isEnabled() && !dialog->PageList()->isEnabled();
    }

    PtyPair pty;
};

QByteArray pattern(int size, int seed = 0) {
    QByteArray bytes;
    // The step of 7 walks through all 256 byte values before it repeats, and the seed shifts the
    // start: seed 0 gives 0, 7, 14 and seed 1 gives 1, 8, 15. Parts with different seeds thus
    // reveal a swapped order.
    for (int i = 0; i < size; ++i) bytes.append(char((i * 7 + seed) & 0xFF));
    return bytes;
}

TEST_F(RS232PageTest, ShowsItsSettingsInBothLanguages) {
    for (const int language : {1033, 1045}) {
        CNoxModule::SetUiLanguage(language);
        open().ShowPage(kSerial);
        EXPECT_EQ(box(Page::kIdServerPort)->count(), 2);
        EXPECT_EQ(box(Page::kIdServerPort)->itemText(1), QStringLiteral("COM2"));
        EXPECT_EQ(box(Page::kIdClientPort)->itemText(0), QStringLiteral("ttyTEST0"));
        EXPECT_EQ(box(Page::kIdSpeed)->count(), 15);
        EXPECT_EQ(box(Page::kIdParity)->itemText(2), GetNoxModule().LoadLangString(160));
        ASSERT_EQ(box(Page::kIdStopBits)->count(), 2) << "1.5 bits are not offered";
        // The second item must carry the value 2. A list that also had 1.5 bits would shift the
        // indexes, and the choice of index 1 in the line settings test relies on this order.
        EXPECT_EQ(box(Page::kIdStopBits)->itemData(1).toInt(), 2);
        // These two controls exist on the page but stay hidden, since the line is set to eight
        // bits without handshake whatever the user picks.
        EXPECT_FALSE(box(Page::kIdDataBits)->isVisible());
        EXPECT_FALSE(box(Page::kIdHandshaking)->isVisible());
        EXPECT_TRUE(control(kSerial, Page::kIdConnect)->isVisible());
        EXPECT_FALSE(control(kSerial, Page::kIdDisconnect)->isVisible());
        EXPECT_EQ(page().PictureId(), Page::kStillPicture);
        EXPECT_FALSE(page().Picture(Page::kStillPicture).isNull());
        grabAs(QStringLiteral("serial-idle-%1").arg(language));
        click(kSerial, Page::kIdConnect);
        ASSERT_TRUE(waitUntil([this] { return page().IsRunning(); }));
        grabAs(QStringLiteral("serial-running-%1").arg(language));
        // The dialog goes away while the pass-through still runs, and the link ends with it. The
        // next language needs a new connection before it can open its dialog.
        dialog.reset();
        ASSERT_TRUE(waitForDisconnect());
        rig->connection().connect();
        rig->drain();
    }
}

TEST_F(RS232PageTest, ConnectJoinsThePortsBothWaysAndDisconnectEndsIt) {
    // Port 1 is used because it is not the first item: a page that ignored the choice would switch
    // port 0, and the two mode checks would show it.
    connectPort(1);
    EXPECT_EQ(mode(1), nox::SerialPassThroughOn) << "COM2 is the gateway's port 1";
    EXPECT_EQ(mode(0), nox::SerialPassThroughOff);
    EXPECT_TRUE(locked());
    EXPECT_TRUE(control(kSerial, Page::kIdDisconnect)->isVisible());
    EXPECT_FALSE(control(kSerial, Page::kIdConnect)->isVisible());
    EXPECT_FALSE(box(Page::kIdSpeed)->isEnabled());
    // Joining the ports is an action and not a setting, so it must not mark the page as having
    // changes to apply.
    EXPECT_FALSE(page().IsModified());

    // A burst goes whole, in records of at most 4096 bytes.
    rig->emulator().clearReceived();
    // With at most 4096 bytes to a record, 10000 bytes need three records or more, so this also
    // tests the split and the joining order. The wait below ends at the full size, and the
    // comparison after it then finds altered or surplus bytes.
    const QByteArray burst = pattern(10000);
    ASSERT_TRUE(pty.write(burst));
    ASSERT_TRUE(waitUntil([&] { return passedBytes(1).size() >= burst.size(); }));
    EXPECT_EQ(passedBytes(1), burst);
    for (const nox::SerialData& r : passThrough()) {
        EXPECT_LE(r.head.length, 4096);
        EXPECT_EQ(r.head.port, 1);
    }

    // The gateway's bytes leave the master in order.
    QByteArray expected;
    for (int i = 0; i < 5; ++i) {
        const QByteArray part = pattern(700, i);
        expected += part;
        ASSERT_TRUE(rig->emulator().sendNotice(nox::gateway::serialDataPacket(
            nox::RecordType::PassThroughData, 1,
            std::span(reinterpret_cast<const std::uint8_t*>(part.constData()), size_t(part.size())))));
    }
    EXPECT_EQ(pty.read(expected.size()), expected);

    // The picture runs through its frames.
    EXPECT_TRUE(page().IsAnimating());
    EXPECT_TRUE(waitUntil([this] { return page().FrameIndex() >= 2; }, 3s));

    click(kSerial, Page::kIdDisconnect);
    // The page finishing its work and the emulator switching its mode are seen on two sides of the
    // link, so the wait asks for both before the controls are checked.
    ASSERT_TRUE(waitUntil([this] { return !page().IsWorking() && mode(1) == nox::SerialPassThroughOff; }));
    ASSERT_TRUE(settled(kSerial));
    EXPECT_FALSE(page().IsRunning());
    EXPECT_TRUE(waitUntil([this] { return !locked(); }));
    EXPECT_EQ(page().PictureId(), Page::kStillPicture);
    EXPECT_TRUE(control(kSerial, Page::kIdConnect)->isVisible());
    EXPECT_TRUE(control(kSerial, Page::kIdConnect)->isEnabled());
    EXPECT_TRUE(box(Page::kIdSpeed)->isEnabled());

    // Idle, local bytes go nowhere.
    rig->emulator().clearReceived();
    ASSERT_TRUE(pty.write(pattern(50)));
    // The absence of a record gives nothing to wait for, so a fixed time passes. qWait runs the
    // event loop meanwhile, which gives the page its chance to forward the bytes if it still did.
    QTest::qWait(200);
    EXPECT_TRUE(passThrough().empty());
}

TEST_F(RS232PageTest, ARefusedModeChangeLeavesThePageIdleWithItsMessage) {
    // The delay of 300 ms leaves a window in which the locked state can be observed before the
    // refusal arrives. The code 1 given here is the number expected in the message text.
    rig->emulator().setAnswer(nox::RecordType::SerialSetParams, nox::gateway::Answer::deny(1).delayed(300ms));
    open().ShowPage(kSerial);
    click(kSerial, Page::kIdConnect);
    EXPECT_TRUE(waitUntil([this] { return locked(); })) << "while the answer is awaited";
    // Hidden or disabled are both accepted here, as either keeps the user from starting a second
    // request.
    EXPECT_FALSE(control(kSerial, Page::kIdConnect)->isVisible() && control(kSerial, Page::kIdConnect)->isEnabled());
    ASSERT_TRUE(waitUntil([this] { return !prompt.shown.empty(); }));
    ASSERT_TRUE(settled(kSerial));
    EXPECT_EQ(prompt.shown[0].text, GetNoxModule().LoadLangString(Page::kModeRefused).arg(1));
    EXPECT_FALSE(page().IsRunning());
    EXPECT_TRUE(waitUntil([this] { return !locked(); }));
    EXPECT_TRUE(control(kSerial, Page::kIdConnect)->isVisible());
    EXPECT_TRUE(control(kSerial, Page::kIdConnect)->isEnabled());
    EXPECT_EQ(page().PictureId(), Page::kStillPicture);
}

TEST_F(RS232PageTest, ASettingChosenSetsTheLineWithEightBitsAndNoHandshake) {
    open().ShowPage(kSerial);
    QSerialPort& port = page().LocalPort();
    // The page holds the local line open as soon as it is shown, before any connect, so a setting
    // acts on the device at once.
    ASSERT_TRUE(port.isOpen());
    // Both values are first put wrong on purpose. Without this the later checks could pass on the
    // port's defaults, even if the page never set them.
    port.setDataBits(QSerialPort::Data7);
    port.setFlowControl(QSerialPort::HardwareControl);
    box(Page::kIdSpeed)->setCurrentIndex(box(Page::kIdSpeed)->findData(19200));
    EXPECT_EQ(port.baudRate(), 19200);
    EXPECT_EQ(port.dataBits(), QSerialPort::Data8);
    EXPECT_EQ(port.flowControl(), QSerialPort::NoFlowControl);
    box(Page::kIdStopBits)->setCurrentIndex(1);
    EXPECT_EQ(port.stopBits(), QSerialPort::TwoStop);
    // A pseudo terminal keeps no parity: only the items' values are seen here.
    EXPECT_EQ(box(Page::kIdParity)->itemData(1).toInt(), 1);
    EXPECT_EQ(box(Page::kIdParity)->itemData(2).toInt(), 2);
}

TEST_F(RS232PageTest, NoPortOrABusyOneLeavesConnectDisabled) {
    setPorts({});
    open().ShowPage(kSerial);
    EXPECT_EQ(box(Page::kIdClientPort)->count(), 0);
    EXPECT_FALSE(control(kSerial, Page::kIdConnect)->isEnabled());
    EXPECT_FALSE(box(Page::kIdSpeed)->isEnabled());
    dialog.reset();
    ASSERT_TRUE(waitForDisconnect());
    rig->connection().connect();
    rig->drain();

    QSerialPort holder;
    holder.setPortName(pty.path());
    // QSerialPort opens a device for exclusive use, so while `holder` lives the page's own attempt
    // on the same path fails. It has to be opened before the dialog is.
    ASSERT_TRUE(holder.open(QIODevice::ReadWrite));
    setPorts({{QStringLiteral("ttyTEST0"), pty.path()}});
    open().ShowPage(kSerial);
    EXPECT_EQ(box(Page::kIdClientPort)->count(), 1) << "listed, yet not available";
    EXPECT_FALSE(control(kSerial, Page::kIdConnect)->isEnabled());
    EXPECT_FALSE(box(Page::kIdSpeed)->isEnabled());
    EXPECT_EQ(availabilityOf(QSerialPort::PermissionError), DeviceAvailability::InUse);
    EXPECT_EQ(availabilityOf(QSerialPort::DeviceNotFoundError), DeviceAvailability::NotPresent);
}

TEST_F(RS232PageTest, AMasterThatStopsReadingStallsNeitherTheLinkNorClosing) {
    connectPort(0);
    const QByteArray part = pattern(4000);
    // Nobody reads the master, so 60 parts of 4000 bytes, 240000 in all, are more than the line
    // and the page's output queue take. The page must then drop output, which DroppedOutput()
    // shows, and not block.
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(rig->emulator().sendNotice(nox::gateway::serialDataPacket(
            nox::RecordType::PassThroughData, 0,
            std::span(reinterpret_cast<const std::uint8_t*>(part.constData()), size_t(part.size())))));
    ASSERT_TRUE(waitUntil([this] { return page().DroppedOutput() > 0; }));
    rig->emulator().clearReceived();
    rig->connection().testConnection();
    ASSERT_TRUE(rig->emulator().waitForReceived(1, 5s)) << "the link still serves its requests";
    QElapsedTimer closing;
    closing.start();
    dialog.reset();
    // Closing must not wait for the unsent output to drain, because with a silent master that
    // would never end.
    EXPECT_LT(closing.elapsed(), 1000);
    EXPECT_TRUE(waitForDisconnect());
}

TEST_F(RS232PageTest, AStalledGatewayKeepsTheWindowLiveWhileBytesAreTyped) {
    connectPort(0);
    ASSERT_TRUE(rig->emulator().setStalled(true));
    // The keep-alive now holds the link's lock until its wait ends.
    rig->connection().testConnection();
    // Measuring starts once the link is already held, so it covers the typing alone: 20 rounds of
    // 100 bytes with 25 ms between them, at least half a second in which a blocked UI thread would
    // show as a gap.
    UiTimerGaps gaps;
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(pty.write(pattern(100, i)));
        QTest::qWait(25);
    }
    EXPECT_LT(gaps.stop(), orca::test::kUiGapBoundMs);
    // The stall is lifted before the fixture closes the dialog, so the teardown meets a gateway
    // that answers again.
    ASSERT_TRUE(rig->emulator().setStalled(false));
}

TEST_F(RS232PageTest, ALocalLineThatFailsWhileRunningEndsThePassThrough) {
    connectPort(0);
    // The line goes away under the page, as an unplugged adapter does.
    emit page().LocalPort().errorOccurred(QSerialPort::ResourceError);
    ASSERT_TRUE(waitUntil([this] { return !page().IsRunning() && mode(0) == nox::SerialPassThroughOff; }));
    ASSERT_TRUE(settled(kSerial));
    EXPECT_TRUE(waitUntil([this] { return !locked(); }));
    EXPECT_FALSE(control(kSerial, Page::kIdConnect)->isEnabled()) << "no line to join any more";
}

}  // namespace
}  // namespace orca::admin::test
