// The remote operations page: the restart, and the information from the greeting and
// the MAC address parameter, over a real link to the gateway emulator.

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

#include "AdminTestSupport.h"
#include "UiGapBound.h"
#include "admin/RemoteOperationsPropertyPage.h"

namespace orca::admin::test {
namespace {

using Page = CRemoteOperationsPropertyPage;
constexpr int kRemote = Page::kTemplateId;

/// Puts the parameter's wait back after a test shortened it.
class ShortParameterWait {
public:
    // The member initializer of `saved_` runs before this body, so it keeps the earlier wait and
    // not `ms`. The destructor then restores it on each way out of the test, a failed ASSERT
    // included.
    explicit ShortParameterWait(int ms) { Page::parameterWaitMs.store(ms); }
    ~ShortParameterWait() { Page::parameterWaitMs.store(saved_); }
    ShortParameterWait(const ShortParameterWait&) = delete;
    ShortParameterWait& operator=(const ShortParameterWait&) = delete;

private:
    int saved_ = Page::parameterWaitMs.load();
};

// The emulator's greeting is filled from `protocol`, so a derived fixture picks another protocol
// version by setting that member in its constructor, which runs before SetUp().
class RemoteOperationsPageTest : public AdminDialogFixture {
protected:
    void configureGateway(nox::gateway::GatewayEmulator& emulator) override {
        emulator.updateConfig([this](nox::gateway::GatewayConfig& c) {
            c.greeting.softwareBuild = 1234;
            c.greeting.softwareMajor = 2;
            c.greeting.softwareMinor = 7;
            // The pair holds the minor number first, so the default {3, 1} announces protocol 1.3.
            c.greeting.protocolMinor = protocol.first;
            c.greeting.protocolMajor = protocol.second;
            c.mac = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
        });
    }
    Page& page() { return *static_cast<Page*>(dialog->Page(kRemote)); }
    // Counts the parameter requests since the last clearReceived(). This tells a page that never
    // asked from one that asked and showed nothing.
    std::size_t parameterRequests() const {
        const auto all = rig->emulator().received();
        return std::size_t(std::count_if(all.begin(), all.end(), [](const nox::Packet& p) {
            return p.header.type == nox::RecordType::ParameterOpReq;
        }));
    }

    std::pair<std::uint16_t, std::uint16_t> protocol{3, 1};  // minor, major
};

TEST_F(RemoteOperationsPageTest, RestartReachesTheGatewayUnasked) {
    open().ShowPage(kRemote);
    // Clearing drops the traffic from opening the dialog, so the first record seen afterwards has
    // to come from the click.
    rig->emulator().clearReceived();
    click(kRemote, Page::kIdRestart);
    ASSERT_TRUE(rig->emulator().waitForReceived(1, 5s));
    EXPECT_EQ(rig->emulator().received().front().header.type, nox::RecordType::RestartReq);
    EXPECT_TRUE(prompt.shown.empty()) << "no question, no message";
}

TEST_F(RemoteOperationsPageTest, InformationShowsTheVersionsTheBuildAndTheMacInBothLanguages) {
    for (const int language : {1033, 1045}) {
        CNoxModule::SetUiLanguage(language);
        // Messages of the previous language must go, or the wait below would end at once and
        // front() would return the old text.
        prompt.shown.clear();
        open().ShowPage(kRemote);
        EXPECT_EQ(control<QLabel>(kRemote, Page::kIdRestartText)->text(), GetNoxModule().LoadLangString(Page::kRestartText));
        grabAs(QStringLiteral("remote-operations-%1").arg(language));
        click(kRemote, Page::kIdInformation);
        ASSERT_TRUE(waitUntil([this] { return !prompt.shown.empty(); }));
        const Prompt::Message& shown = prompt.shown.front();
        EXPECT_EQ(shown.caption, GetNoxModule().LoadLangString(Page::kInformationCaption));
        EXPECT_EQ(shown.icon, QMessageBox::Information);
        EXPECT_TRUE(shown.topmost);
        // The arguments fill the text's markers in the order software major and minor, then
        // protocol major and minor: 2, 7, 1, 3. The build 1234 is padded with zeros to ten digits,
        // and the MAC address is six lower-case hex pairs joined by colons.
        const QString expected = GetNoxModule()
                                     .LoadLangString(Page::kInformationText)
                                     .arg(2).arg(7).arg(1).arg(3)
                                     .arg(QStringLiteral("0000001234"), QStringLiteral("00:1a:2b:3c:4d:5e"));
        EXPECT_EQ(shown.text, expected);
        EXPECT_TRUE(control(kRemote, Page::kIdInformation)->isEnabled());
        dialog.reset();
        ASSERT_TRUE(waitForDisconnect());
        rig->connection().connect();
        rig->drain();
    }
}

TEST_F(RemoteOperationsPageTest, TheRequestNamesTheParameterWithItsZero) {
    const nox::ParameterOpData request = Page::MacRequest();
    EXPECT_EQ(request.head.operation, 0U);
    // "orca.net.mac" has 12 characters, and the length counts the closing zero too, which makes 13
    // and puts the zero at index 12. The second length is 0 because a query carries no value.
    EXPECT_EQ(request.head.length1, 13);
    EXPECT_EQ(request.head.length2, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(request.data.data())), "orca.net.mac");
    EXPECT_EQ(request.data[12], 0);
}

TEST_F(RemoteOperationsPageTest, ABuildAboveTheSignedRangeShowsUnsigned) {
    nox::ProtocolInfo info;
    // The number exceeds 2147483647, the largest signed 32-bit value. Formatted as signed it would
    // appear as -1294967296.
    info.softwareBuild = 3000000000U;
    EXPECT_TRUE(Page::InformationText(info, {}).contains(QStringLiteral("3000000000")));
}

TEST_F(RemoteOperationsPageTest, AValueOfAnotherLengthThanSixShowsNothing) {
    // One byte too few and one too many test both sides of the required six.
    for (const std::size_t length : {std::size_t(5), std::size_t(7)}) {
        SCOPED_TRACE(length);
        rig->emulator().updateConfig([length](nox::gateway::GatewayConfig& c) {
            c.parameters[nox::gateway::MacParameter] = std::vector<std::uint8_t>(length, 0x11);
        });
        prompt.shown.clear();
        open().ShowPage(kRemote);
        rig->emulator().clearReceived();
        click(kRemote, Page::kIdInformation);
        ASSERT_TRUE(settled(kRemote));
        // Exactly one request proves that the silence comes from the page's check of the answer's
        // length, and not from a click that did nothing.
        EXPECT_EQ(parameterRequests(), 1U) << "asked, and the answer came";
        EXPECT_TRUE(prompt.shown.empty());
        EXPECT_TRUE(control(kRemote, Page::kIdInformation)->isEnabled());
        dialog.reset();
        ASSERT_TRUE(waitForDisconnect());
        rig->connection().connect();
        rig->drain();
    }
}

TEST_F(RemoteOperationsPageTest, EventsFlowWhileTheGatewayIsSilentAndTheLateAnswerIsDropped) {
    // With the wait cut to 400 ms the page gives up while the gateway is still stalled, so the
    // answer is sure to be late.
    const ShortParameterWait wait(400);
    open().ShowPage(kRemote);
    ASSERT_TRUE(rig->emulator().setStalled(true));
    UiTimerGaps gaps;
    click(kRemote, Page::kIdInformation);
    // Checked straight after the click, without a wait: the handler must lock the buttons and
    // return to the event loop while the request is pending.
    EXPECT_FALSE(control(kRemote, Page::kIdInformation)->isEnabled()) << "locked while it waits";
    EXPECT_FALSE(control(kRemote, Page::kIdRestart)->isEnabled());
    ASSERT_TRUE(settled(kRemote));
    EXPECT_LT(gaps.stop(), orca::test::kUiGapBoundMs);
    EXPECT_TRUE(control(kRemote, Page::kIdInformation)->isEnabled());
    // Lifting the stall lets the gateway get to the old request. The 100 ms with a running event
    // loop then give a late answer time to reach the page, which must ignore it.
    ASSERT_TRUE(rig->emulator().setStalled(false));
    rig->drain();
    QTest::qWait(100);
    EXPECT_TRUE(prompt.shown.empty()) << "an answer after the wait shows nothing";
}

class OldFirmwareTest : public RemoteOperationsPageTest {
protected:
    // `protocol` belongs to the base class, so it is assigned in the body and not in an
    // initializer list. With {1, 1} the emulator greets as protocol 1.1.
    OldFirmwareTest() { protocol = {1, 1}; }
};

TEST_F(OldFirmwareTest, ProtocolOneOneWarnsAndAsksNothing) {
    open().ShowPage(kRemote);
    rig->emulator().clearReceived();
    click(kRemote, Page::kIdInformation);
    // No wait is needed, as the version is known from the greeting and the warning appears within
    // the click itself.
    ASSERT_EQ(prompt.shown.size(), 1U);
    EXPECT_EQ(prompt.shown[0].text, GetNoxModule().LoadLangString(Page::kOldFirmwareText));
    EXPECT_EQ(prompt.shown[0].caption, GetNoxModule().LoadLangString(Page::kOldFirmwareCaption));
    EXPECT_EQ(prompt.shown[0].icon, QMessageBox::Information);
    rig->drain();
    EXPECT_EQ(parameterRequests(), 0U);
}

}  // namespace
}  // namespace orca::admin::test
