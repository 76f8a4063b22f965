// The entry dialog as the document runs it: adding a server, editing one until it
// logs in to the gateway emulator, and an unchanged edit of the demo's servers that
// saves the settings file as it was.
#include "DocumentFixture.h"
#include "EntryTestSupport.h"

#include "document/DocumentCommandIds.h"
#include "entry/ServerEntryChecks.h"
#include "panel/DefaultRadioPanelDialog.h"
#include "wire/RecordLayouts.h"
#include "settings/SettingsFile.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>

namespace orca::test {
namespace {

using Tabs = CServerSettingsTabCtrl;
using namespace orca::entry;

/// Declared before the document's fixture, so that it ends after it: waits for the
/// radio panels the document took down to finish logging off.
struct PanelClosingsAwaited {
    ~PanelClosingsAwaited() { EXPECT_TRUE(CDefaultRadioPanelDialog::WaitForClosings(std::chrono::seconds(15))); }
};

/// The holder the document runs, and a page of it.
CServerSettingsTabsHolderDialog& holderOf(QWidget* modal) {
    auto* holder = qobject_cast<CServerSettingsTabsHolderDialog*>(modal);
    EXPECT_NE(holder, nullptr);
    return *holder;
}

// Works on the main page only and confirms nothing, so the caller has to press OK afterwards. The
// modal must be the entry dialog's holder.
void fillMain(QWidget* modal, const QString& name, const QString& address, const QString& port, bool ssl,
              const QString& login, const QString& password) {
    CServerSettingsAbstractDialog* main = holderOf(modal).GetPage(Tabs::MainPage);
    control<QLineEdit>(main, kNameEdit)->setText(name);
    control<QLineEdit>(main, kAddressEdit)->setText(address);
    control<QLineEdit>(main, kPortEdit)->setText(port);
    control<QCheckBox>(main, kSslCheck)->setChecked(ssl);
    control<QLineEdit>(main, kLoginEdit)->setText(login);
    auto* save = control<QCheckBox>(main, 1005);
    // Leaves the box checked exactly when a password is given. With an empty password and a
    // checked box both sides are true, so the click clears it; with a password and a checked box
    // they differ and the box stays. click() is used because it emits clicked() as an operator's
    // click does, which setChecked() would not.
    if (save->isChecked() == password.isEmpty()) save->click();
    // Written after the box, so that whatever the click does to the field, the given text is what
    // stays in it.
    control<QLineEdit>(main, kPasswordEdit)->setText(password);
}

// Has the signature answerModal expects of its drive function, so it can also be passed on its own
// to confirm a dialog unchanged.
void confirmHolder(QWidget* modal) {
    control<QAbstractButton>(modal, CServerSettingsTabsHolderDialog::kOkCommand)->click();
}

// Keeps one entry per login request, in the order received, so a repeated attempt shows up as a
// second entry.
std::vector<std::string> loginsSent(const std::vector<nox::Packet>& records) {
    std::vector<std::string> logins;
    for (const nox::Packet& record : records) {
        if (record.header.type == nox::RecordType::LoginReq)
            logins.push_back(nox::wire::decodeBody<nox::LoginReq>(record).login.str());
    }
    return logins;
}

TEST(EntryDocument, AddingGivesTheEnteredServerANewServersValues) {
    PanelClosingsAwaited closings;
    DocumentFixture f;
    f.start();
    // The command blocks in the dialog's own event loop, so answerModal polls from a timer and
    // runs the first function inside that loop. The lines after it run once the dialog has closed.
    answerModal(
        [](QWidget* modal) {
            EXPECT_EQ(holderOf(modal).TabCtrl()->count(), 2);
            fillMain(modal, "South", "10.0.0.9", "5555", false, "dispatcher", "");
            confirmHolder(modal);
        },
        [&] { f.doc->Commands().RunCommand(kCmdAddServer); });

    // Stops the test here on failure, since everything below reads server 0.
    ASSERT_EQ(f.doc->GetServerCount(), 1);
    const auto added = f.doc->GetServerAt(0);
    const CServerSettings s = added->getSettings();
    EXPECT_EQ(s.Name, "South");
    EXPECT_EQ(s.IP, CIPv4Address(10, 0, 0, 9));
    EXPECT_EQ(s.Port, CIPPort(5555));
    EXPECT_FALSE(s.PortSslFlag);
    EXPECT_EQ(s.Login, "dispatcher");
    EXPECT_EQ(s.Password, "");
    // From here to the panel buttons the values were not entered in the dialog: they are what a
    // new server starts with.
    EXPECT_EQ(s.ConnectMode, 0);
    EXPECT_EQ(s.Retransmit, 0);
    EXPECT_EQ(s.Volume, 100);
    EXPECT_EQ(s.RecordingsInactivityPeriod, 30);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Whole-number halves of the primary screen: 1920 by 1080 gives 960 and 540.
    EXPECT_EQ(s.WindowPosX, screen.width() / 2);
    EXPECT_EQ(s.WindowPosY, screen.height() / 2);
    EXPECT_EQ(s.PanelButtons, (PanelButtonLabels{{"P1", "P1"}, {"P2", "P2"}, {"P3", "P3"}, {"P4", "P4"}}));
    EXPECT_EQ(f.view->GetSelectedItem(), 0);
    EXPECT_EQ(f.view->GetItemText(0), COrcaDoc::FormatServerItem(s));

    // Cancelled, nothing is added.
    answerModal([](QWidget* modal) { control<QAbstractButton>(modal, CNoxModuleDialog::kIdCancel)->click(); },
                [&] { f.doc->Commands().RunCommand(kCmdAddServer); });
    // Still the one server from the first, confirmed dialog.
    EXPECT_EQ(f.doc->GetServerCount(), 1);
}

TEST(EntryDocument, AServerEditedToTheEmulatorLogsInWithTheNewLogin) {
    PanelClosingsAwaited closings;
    DocumentFixture f;
    f.start();
    CServerSettings wrong = f.server("Old name", "nobody", "nothing");
    // Address, port and SSL flag differ from the emulator's, as do the login and password above,
    // so the connection below can only succeed with the values from the edit.
    wrong.IP = CIPv4Address(10, 0, 0, 9);
    wrong.Port = CIPPort(1);
    wrong.PortSslFlag = true;
    // This pointer is read again after the edit, so the edit has to change the server in place; a
    // replacement object would leave the old settings here.
    const auto server = f.doc->AddServer(wrong, false);
    f.view->SetSelectedItem(0);
    EXPECT_TRUE(f.doc->Commands().HasCommandHandler(kCmdEditServer));

    const QString port = QString::number(f.rig.emulator().port());
    answerModal(
        [&](QWidget* modal) {
            // An existing server is edited on four pages, where a new one gets two.
            EXPECT_EQ(holderOf(modal).TabCtrl()->count(), 4);
            fillMain(modal, "North", "127.0.0.1", port, false, nox::test::UserLogin, nox::test::UserPassword);
            confirmHolder(modal);
        },
        [&] { f.run(0, kCmdEditServer); });

    const CServerSettings s = server->getSettings();
    EXPECT_EQ(s.Name, "North");
    EXPECT_EQ(s.IP, CIPv4Address(127, 0, 0, 1));
    EXPECT_EQ(s.Port, CIPPort(f.rig.emulator().port()));
    EXPECT_FALSE(s.PortSslFlag);
    EXPECT_EQ(f.view->GetItemText(0), COrcaDoc::FormatServerItem(s));

    // Drops what the emulator has received so far, so that the single login expected below belongs
    // to this connect.
    f.rig.emulator().clearReceived();
    f.run(0, kCmdConnect);
    ASSERT_TRUE(f.waitConnected(*server));
    EXPECT_EQ(loginsSent(f.rig.emulator().received()), std::vector<std::string>{nox::test::UserLogin});
    server->disconnect();
    // The link may go down some time after disconnect() returns, hence the wait instead of a
    // direct check.
    EXPECT_TRUE(waitUntil([&] { return !server->isConnected(); }));
}

// The demo's settings file as scripts/run.sh --demo writes it, for the emulator's port.
QByteArray demoSettings(int port) {
    const auto server = [port](const char* name, const char* login, const char* password, int x) {
        // Each arg() fills the lowest-numbered marker left, so the calls below must keep the order
        // of %1 to %5. The password goes in as Base64 of its bytes.
        return QStringLiteral(
                   "    <Server Name=\"%1\" IP=\"127.0.0.1\" Port=\"%2\" PortSslFlag=\"0\" Login=\"%3\" "
                   "Password=\"%4\" FilteringStrength=\"0\" PTTKey=\"-1\" LPTBit=\"-1\" Volume=\"100\" "
                   "WindowPosX=\"%5\" WindowPosY=\"40\" ConnectAtStartup=\"1\" Retransmit=\"0\" "
                   "RecordingsFileName=\"\" RecordingsFolder=\"\" RecordingsInactivityPeriod=\"30\"/>\n")
            .arg(QLatin1String(name))
            .arg(port)
            .arg(QLatin1String(login))
            .arg(QString::fromLatin1(QByteArray(password).toBase64()))
            .arg(x)
            .toUtf8();
    };
    return QByteArray("<?xml version=\"1.0\"?>\n<Root>\n  <Servers>\n") +
           server("Demo dispatcher", nox::test::UserLogin, nox::test::UserPassword, 40) +
           server("Demo administrator", nox::test::AdminLogin, nox::test::AdminPassword, 460) +
           "  </Servers>\n  <Client AGC=\"0\" MaxAGC=\"5\" OutputAGC=\"0\" MaxOutputAGC=\"5\" AudioRenderer=\"0\" "
           "AutoHide=\"0\" AutoHideTime=\"10\" AlwaysOnTop=\"0\" PasswordEncryption=\"0\" AutoStart=\"0\" "
           "StartMinimized=\"0\"/>\n</Root>\n";
}

/// Starts the document on the demo's file, edits each server with OK (or not) and
/// takes the exit road; the file as saved, the emulator's port written as PORT.
QByteArray savedAfterDemo(bool editEach) {
    PanelClosingsAwaited closings;
    DocumentFixture f;
    // Opening a file for writing creates the file but not its folders. All this comes after the
    // fixture, which supplies the emulator's port, and before start(), so that the document finds
    // the file.
    QDir().mkpath(QFileInfo(orca::settings::settingsFilePath()).path());
    QFile file(orca::settings::settingsFilePath());
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(demoSettings(f.rig.emulator().port()));
    // Flushes the text to disk before the document reads it; the same QFile is opened again after
    // the exit.
    file.close();
    f.start();
    EXPECT_EQ(f.doc->GetServerCount(), 2);
    // With editEach false the loop ends before its first pass, which gives the untouched run.
    for (int item = 0; editEach && item < f.doc->GetServerCount(); ++item) {
        answerModal(confirmHolder, [&] { f.run(item, kCmdEditServer); });
    }
    EXPECT_TRUE(f.doc->ExitApplication(false));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    // Each run has its own emulator, whose port may differ, so it is masked before the files are
    // compared. The quotes limit the match to a whole attribute value: "40123" becomes "PORT",
    // while the same digits inside a longer value stay.
    return file.readAll().replace("\"" + QByteArray::number(f.rig.emulator().port()) + "\"", "\"PORT\"");
}

TEST(EntryDocument, UnchangedEditsOfTheDemosServersSaveTheFileAsItWas) {
    // The reference is a file the document itself has saved, not the demo text, so differences
    // that loading and saving alone make do not count.
    const QByteArray untouched = savedAfterDemo(false);
    const QByteArray edited = savedAfterDemo(true);
    // Two empty results would compare equal; this makes sure that a server was really saved and
    // its port masked.
    ASSERT_TRUE(untouched.contains("Port=\"PORT\""));
    EXPECT_EQ(edited.toStdString(), untouched.toStdString());
}

}  // namespace
}  // namespace orca::test
