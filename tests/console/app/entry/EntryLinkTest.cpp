// The entry dialog over a live link: the library's own link set-up logs in to the
// gateway emulator, and a second emulator stands for a broadcasting server.
#include "EntryTestSupport.h"

#include "GatewayRtp.h"
#include "entry/ServerEntryChecks.h"
#include "entry/ServerSettingsListPage.h"

#include <cstdlib>

namespace orca::test {
namespace {

using namespace std::chrono_literals;
using Tabs = CServerSettingsTabCtrl;
using namespace orca::entry;

class EntryLinkTest : public EntryDialogTest {
protected:
    // Plugins are scanned in-process: a sanitizer build's plugins cannot load into the
    // uninstrumented plugin scanner. Set before the first GStreamer call.
    static void SetUpTestSuite() { setenv("GST_REGISTRY_FORK", "no", 0); }

    EntryLinkTest() : live(nox::test::ConnectionRig::Options{.librarySetUp = true}) {}
    void TearDown() override {
        holder.reset();
        live.destroyConnection();
        EntryDialogTest::TearDown();
    }

    nox::test::ConnectionRig live;
};

TEST_F(EntryLinkTest, ABroadcastServerAddedWhileTheLinkIsUpIsConnectedAtTheNextLogin) {
    nox::gateway::GatewayRtp relayRtp;
    nox::gateway::GatewayConfig relayConfig = live.emulator().config();
    relayConfig.rtpPort = relayRtp.port();
    nox::gateway::GatewayEmulator relay(relayConfig);

    CServerConnection& server = live.makeConnection(nox::test::UserLogin, nox::test::UserPassword);
    live.loginUser();
    ASSERT_TRUE(server.isConnected());

    open(&server, 4);
    answerModal(
        [&](QWidget* modal) {
            control<QLineEdit>(modal, kNameEdit)->setText("Relay");
            control<QLineEdit>(modal, kAddressEdit)->setText("127.0.0.1");
            control<QLineEdit>(modal, kPortEdit)->setText(QString::number(relay.port()));
            control<QCheckBox>(modal, kSslCheck)->setChecked(false);
            control<QLineEdit>(modal, kLoginEdit)->setText(nox::test::UserLogin);
            control<QLineEdit>(modal, kPasswordEdit)->setText(nox::test::UserPassword);
            control<QAbstractButton>(modal, CNoxModuleDialog::kIdOk)->click();
        },
        [&] { page(Tabs::BroadcastPage).RunCommand(CServerSettingsListPage::kAddCommand); });
    ASSERT_TRUE(confirm());
    EXPECT_EQ(server.getManager().getBroadcastServersCount(), 1);

    // The link's branches stay as they were: the list is read at a login.
    live.drain();
    EXPECT_EQ(relay.sessions(), 0u);
    EXPECT_TRUE(server.isConnected());

    server.disconnect();
    live.drain();
    server.connect();
    live.drain();
    ASSERT_TRUE(server.isConnected());
    EXPECT_TRUE(relay.waitForSessions(1, 5s));
    server.disconnect();
    live.drain();
    relay.stop();
}

}  // namespace
}  // namespace orca::test
