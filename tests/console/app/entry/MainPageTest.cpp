// Adding a server: the main page's defaults, the port that follows the SSL box,
// the checks in their order, the PTT key and signal, and the holder's tabs and keys.
#include "EntryTestSupport.h"

#include "entry/ServerEntryChecks.h"

#include "entry/ServerSettingsDialog.h"

#include <QTabBar>

namespace orca::test {
namespace {

using Tabs = CServerSettingsTabCtrl;
using namespace orca::entry;

constexpr int kSavePassword = 1005;
constexpr int kConnectAtStartup = 1066;
constexpr int kFiltering = 1124;
constexpr int kPttKey = 1125;
constexpr int kPttSignal = 1126;

class MainPageTest : public EntryDialogTest {
protected:
    // setText() is not held back by a validator, so rows such as "12abc" or "-5" reach the checks
    // that run on confirming. The password and the boxes are left alone.
    void fill(const QString& name, const QString& address, const QString& port, const QString& login) {
        lineEdit(Tabs::MainPage, kNameEdit)->setText(name);
        lineEdit(Tabs::MainPage, kAddressEdit)->setText(address);
        lineEdit(Tabs::MainPage, kPortEdit)->setText(port);
        lineEdit(Tabs::MainPage, kLoginEdit)->setText(login);
    }
    // The box is clicked rather than set, so the page's own reaction to the operator runs, and
    // only when its state differs, since a second click would undo the first. The text goes in
    // last and also into a disabled field, so a field that is off can still hold a password.
    void setSavePassword(bool on, const QString& password = {}) {
        auto* box = item<QCheckBox>(Tabs::MainPage, kSavePassword);
        if (box->isChecked() != on) box->click();
        lineEdit(Tabs::MainPage, kPasswordEdit)->setText(password);
    }
    QStringList captions() const {
        QStringList texts;
        for (int i = 0; i < holder->TabCtrl()->count(); ++i) texts << holder->TabCtrl()->tabText(i);
        return texts;
    }
};

// Nothing is passed to open(), so there is no stored server behind the page and every value
// checked here is a default.
TEST_F(MainPageTest, AddingShowsTwoTabsAndANewServersDefaults) {
    open();
    EXPECT_EQ(captions(), (QStringList{"Server settings", "Appearance"}));
    EXPECT_TRUE(page(Tabs::MainPage).isVisible());
    // The broadcast and muted pages have no tab here but page() still reaches them: a page exists
    // whether or not a tab leads to it, and must stay hidden.
    for (int hidden : {Tabs::AppearancePage, Tabs::BroadcastPage, Tabs::MutedPage})
        EXPECT_FALSE(page(hidden).isVisible()) << hidden;
    EXPECT_TRUE(holder->TabCtrl()->DisplayArea().contains(page(Tabs::MainPage).geometry()));

    EXPECT_EQ(lineEdit(Tabs::MainPage, kPortEdit)->text(), "5556");
    EXPECT_TRUE(item<QCheckBox>(Tabs::MainPage, kSslCheck)->isChecked());
    EXPECT_EQ(lineEdit(Tabs::MainPage, kNameEdit)->text(), "");
    EXPECT_FALSE(item<QCheckBox>(Tabs::MainPage, kSavePassword)->isChecked());
    EXPECT_FALSE(lineEdit(Tabs::MainPage, kPasswordEdit)->isEnabled());
    EXPECT_EQ(lineEdit(Tabs::MainPage, kPasswordEdit)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(item<QComboBox>(Tabs::MainPage, kFiltering)->currentText(), "none");
    EXPECT_EQ(item<QComboBox>(Tabs::MainPage, kPttKey)->currentText(), "none");
    EXPECT_EQ(item<QComboBox>(Tabs::MainPage, kPttSignal)->currentText(), "USB Bit 7");
    EXPECT_FALSE(item<QCheckBox>(Tabs::MainPage, kConnectAtStartup)->isChecked());
    // "none" and F1 to F12 without F10 make 1 + 11 = 12 entries.
    EXPECT_EQ(item<QComboBox>(Tabs::MainPage, kPttKey)->count(), 12);
    EXPECT_EQ(item<QComboBox>(Tabs::MainPage, kPttKey)->findText("F10"), -1);
    // "none" and the bits 0 to 16 make 1 + 17 = 18 entries, so the default "USB Bit 7", which is
    // bit 16, is the last one.
    EXPECT_EQ(item<QComboBox>(Tabs::MainPage, kPttSignal)->count(), 18);
    EXPECT_TRUE(holder->windowFlags() & Qt::WindowStaysOnTopHint);
}

// A number out of range is pulled to the nearer limit, not refused: 0 gives 2 and 9 gives 4. The
// holder's own count and the tab bar's are both compared, because a page key that wraps by one
// while the bar shows the other would land on a missing tab.
TEST_F(MainPageTest, TabCountIsKeptWithinTwoToFour) {
    for (const auto& [set, shown] : std::vector<std::pair<int, int>>{{0, 2}, {2, 2}, {3, 3}, {4, 4}, {9, 4}}) {
        open(nullptr, set);
        EXPECT_EQ(holder->GetTabsCount(), shown) << set;
        EXPECT_EQ(holder->TabCtrl()->count(), shown) << set;
    }
}

// A port typed beforehand, the state the box has after the click, and the port then shown.
struct SslSwitch {
    QString port;
    bool sslAfter;
    QString shown;
};

class SslSwitchTest : public MainPageTest, public testing::WithParamInterface<SslSwitch> {};

// The box starts in the opposite state so that one click ends in the wanted one. The port is typed
// after that and before the click, so only the click can have changed it.
TEST_P(SslSwitchTest, ThePortFollowsTheBoxOnlyFromADefault) {
    open();
    auto* ssl = item<QCheckBox>(Tabs::MainPage, kSslCheck);
    ssl->setChecked(!GetParam().sslAfter);  // set, not clicked: the port stays
    lineEdit(Tabs::MainPage, kPortEdit)->setText(GetParam().port);
    ssl->click();
    EXPECT_EQ(ssl->isChecked(), GetParam().sslAfter);
    EXPECT_EQ(lineEdit(Tabs::MainPage, kPortEdit)->text(), GetParam().shown);
}

// Empty, 0, 5555 and 5556 count as defaults and turn into 5556 with SSL or 5555 without, while
// 6000 is the operator's own choice and stays both ways. The rows 5556 with SSL and 5555 without
// already hold the right port and must not flip to the other.
INSTANTIATE_TEST_SUITE_P(Ports, SslSwitchTest,
                         testing::Values(SslSwitch{"", true, "5556"}, SslSwitch{"0", true, "5556"},
                                         SslSwitch{"5555", true, "5556"}, SslSwitch{"5556", true, "5556"},
                                         SslSwitch{"6000", true, "6000"}, SslSwitch{"", false, "5555"},
                                         SslSwitch{"0", false, "5555"}, SslSwitch{"5555", false, "5555"},
                                         SslSwitch{"5556", false, "5555"}, SslSwitch{"6000", false, "6000"}));

// One attempt to confirm. The caption and text are string ids that texts() turns into the expected
// wording; with caption 0 the text id is not read. The first member also becomes the end of the
// test's name, so it must be unique and made of letters, digits or underscores.
struct Typed {
    const char* what;
    QString name, address, port, login;
    bool save;
    QString password;
    int caption;  // 0: accepted
    int text;
};

class MainPageChecks : public MainPageTest, public testing::WithParamInterface<Typed> {};

TEST_P(MainPageChecks, FirstFailedCheckNamesTheFieldAndKeepsTheHolderOpen) {
    const Typed& t = GetParam();
    open();
    fill(t.name, t.address, t.port, t.login);
    setSavePassword(t.save, t.password);
    const bool ended = confirm();
    // An accepted row leaves here, as the lines below need a warning box and a holder that is
    // still open.
    if (t.caption == 0) {
        EXPECT_TRUE(ended);
        EXPECT_TRUE(prompt.boxes.empty());
        return;
    }
    EXPECT_FALSE(ended);
    EXPECT_TRUE(holder->isVisible());
    // This has to stop the test on failure, since the lines below read the first box.
    ASSERT_EQ(prompt.boxes.size(), 1u);
    const auto [caption, text] = texts(t.caption, t.text);
    EXPECT_EQ(prompt.boxes[0].caption, caption);
    EXPECT_EQ(prompt.boxes[0].text, text);
    EXPECT_EQ(prompt.boxes[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(prompt.boxes[0].topmost);
    // What was typed stays for the operator to mend.
    EXPECT_EQ(lineEdit(Tabs::MainPage, kPortEdit)->text(), t.port);
}

// A refusing row spoils one field and keeps the others good, so its box can come from that field's
// check alone. An empty port has its own message, 133 and 134, apart from a bad one, 185 and 186.
// 4294972852 is 4294967296 + 5556: a conversion that wrapped at 32 bits would take it for the good
// port 5556. Ports 1 and 65535 are the accepted limits, 0 and 65536 the refused neighbours.
INSTANTIATE_TEST_SUITE_P(
    Entries, MainPageChecks,
    testing::Values(Typed{"NoName", "", "10.0.0.1", "5556", "op", false, "", 129, 130},
                    Typed{"NoAddress", "N", "", "5556", "op", false, "", 131, 132},
                    Typed{"NoAddressZero", "N", "0.0.0.0", "5556", "op", false, "", 131, 132},
                    Typed{"OctetTooLarge", "N", "300.1.1.1", "5556", "op", false, "", 131, 132},
                    Typed{"ThreeOctets", "N", "10.0.1", "5556", "op", false, "", 131, 132},
                    Typed{"NoPort", "N", "10.0.0.1", "", "op", false, "", 133, 134},
                    Typed{"PortWithLetters", "N", "10.0.0.1", "12abc", "op", false, "", 185, 186},
                    Typed{"PortZero", "N", "10.0.0.1", "0", "op", false, "", 185, 186},
                    Typed{"PortTooLarge", "N", "10.0.0.1", "65536", "op", false, "", 185, 186},
                    Typed{"PortBeyond32Bits", "N", "10.0.0.1", "4294972852", "op", false, "", 185, 186},
                    Typed{"PortNegative", "N", "10.0.0.1", "-5", "op", false, "", 185, 186},
                    Typed{"NoLogin", "N", "10.0.0.1", "5556", "", false, "", 135, 136},
                    Typed{"SavedPasswordMissing", "N", "10.0.0.1", "5556", "op", true, "", 137, 138},
                    Typed{"SmallestPort", "N", "10.0.0.1", "1", "op", false, "", 0, 0},
                    Typed{"Accepted", "North", "10.0.0.1", "65535", "op", true, "pw", 0, 0}),
    [](const testing::TestParamInfo<Typed>& info) { return std::string(info.param.what); });

TEST_F(MainPageTest, AcceptedEntryGivesTheTypedValues) {
    open();
    // The blank before the address must be dropped, and "05555" must be read as decimal: taken as
    // octal it would give 2925. The name goes beyond ASCII to show that it comes through
    // unchanged.
    fill("North ł", " 192.168.1.20", "05555", "dispatcher");
    setSavePassword(true, "radio");
    // setChecked() does not emit clicked, so the typed port is not replaced as it could be after a
    // real click.
    item<QCheckBox>(Tabs::MainPage, kSslCheck)->setChecked(false);
    item<QComboBox>(Tabs::MainPage, kFiltering)->setCurrentIndex(2);
    // Index 10 is F11, key 122, because the list leaves out F10: the indexes 1 to 9 are the keys
    // 112 to 120, and from 10 on the step is one larger.
    item<QComboBox>(Tabs::MainPage, kPttKey)->setCurrentIndex(10);
    // The signal's index is its bit plus one, as "none" comes first, so index 9 is bit 8.
    item<QComboBox>(Tabs::MainPage, kPttSignal)->setCurrentIndex(9);
    item<QCheckBox>(Tabs::MainPage, kConnectAtStartup)->setChecked(true);
    ASSERT_TRUE(confirm());

    const CServerSettingsValues& v = holder->Values();
    EXPECT_EQ(v.GetConnectMode(), 0);
    EXPECT_EQ(v.GetServerName(), "North ł");
    EXPECT_EQ(v.GetIP(), "192.168.1.20");
    EXPECT_EQ(v.GetPort(), 5555);
    EXPECT_EQ(v.GetPortSslFlag(), 0);
    EXPECT_EQ(v.GetLogin(), "dispatcher");
    EXPECT_EQ(v.GetPassword(), "radio");
    EXPECT_EQ(v.GetFilteringStrength(), 2);
    EXPECT_EQ(v.GetPTTKey(), 122);
    EXPECT_EQ(v.GetLPTBit(), 8);
    EXPECT_EQ(v.GetConnectAtStartup(), 1);
    // Nobody touched the folder, the period or the button labels, so a new server's defaults have
    // to come through.
    EXPECT_EQ(v.GetRecordingsFolder(), "");
    EXPECT_EQ(v.GetRecordingsInactivityPeriod(), 0);
    EXPECT_EQ(v.GetButtons(), (PanelButtonLabels{{"P1", "P1"}, {"P2", "P2"}, {"P3", "P3"}, {"P4", "P4"}}));
}

// The second call unchecks the box and then writes the same text into the disabled field. The
// field is therefore not empty on confirming, and the empty password can only come from the state
// of the box.
TEST_F(MainPageTest, WithoutSavePasswordThePasswordIsEmpty) {
    open();
    fill("North", "10.0.0.1", "5556", "dispatcher");
    setSavePassword(true, "typed before");
    setSavePassword(false, "typed before");
    EXPECT_FALSE(lineEdit(Tabs::MainPage, kPasswordEdit)->isEnabled());
    ASSERT_TRUE(confirm());
    EXPECT_EQ(holder->Values().GetPassword(), "");
}

// The keys are Windows virtual-key codes, F1 being 112 and F12 123, and -1 stands for no key. Each
// row is checked through the two static conversions and then through a page opened on a connection
// with that key stored.
TEST_F(MainPageTest, PttKeyAndSignalMapBothWays) {
    struct KeyRow {
        int index;
        int key;
        QString text;
    };
    for (const KeyRow& row : std::vector<KeyRow>{{0, -1, "none"}, {1, 112, "F1"}, {9, 120, "F9"}, {10, 122, "F11"},
                                                 {11, 123, "F12"}}) {
        EXPECT_EQ(CServerSettingsDialog::PttKeyOfIndex(row.index), row.key) << row.index;
        EXPECT_EQ(CServerSettingsDialog::IndexOfPttKey(row.key), row.index) << row.key;
        settings.PTTKey = row.key;
        // The holder was opened on the rig's connection, so it goes before the rig makes the next
        // one. The setting is changed first, as the new connection is made from it.
        holder.reset();
        rig.makeConnection(settings);
        open(&rig.connection(), 4);
        EXPECT_EQ(item<QComboBox>(Tabs::MainPage, kPttKey)->currentText(), row.text) << row.key;
    }
    // Here -1 is an index and means no entry fits. That differs from the key -1, which has the
    // entry "none" at index 0.
    EXPECT_EQ(CServerSettingsDialog::IndexOfPttKey(121), -1);  // F10 is the window system's

    struct SignalRow {
        int bit;
        QString text;
    };
    for (const SignalRow& row : std::vector<SignalRow>{
             {-1, "none"}, {0, "Centronix Data 1"}, {8, "Centronix BUSY"}, {9, "USB Bit 0"}, {16, "USB Bit 7"}}) {
        settings.LPTBit = row.bit;
        holder.reset();
        rig.makeConnection(settings);
        open(&rig.connection(), 4);
        auto* combo = item<QComboBox>(Tabs::MainPage, kPttSignal);
        EXPECT_EQ(combo->currentText(), row.text) << row.bit;
        // Going through "none" makes the next selection a real change for the rows from bit 0 up:
        // a combo box told to select its current index reports nothing.
        combo->setCurrentIndex(0);
        combo->setCurrentIndex(row.bit + 1);
        ASSERT_TRUE(confirm());
        EXPECT_EQ(holder->Values().GetLPTBit(), row.bit);
    }
}

// Key 121 has no entry and bit 40 would need index 41 where the last is 17. Confirming an
// untouched page must hand the stored numbers back, not what an index of -1 would convert to.
TEST_F(MainPageTest, StoredValuesTheBoxesDoNotOfferAreKept) {
    settings.PTTKey = 121;  // F10
    settings.LPTBit = 40;
    open(&connection(), 4);
    EXPECT_EQ(item<QComboBox>(Tabs::MainPage, kPttKey)->currentIndex(), -1);
    ASSERT_TRUE(confirm());
    EXPECT_EQ(holder->Values().GetPTTKey(), 121);
    EXPECT_EQ(holder->Values().GetLPTBit(), 40);
}

TEST_F(MainPageTest, PageKeysWrapOverTheTabsShown) {
    for (int tabs : {2, 4}) {
        open(nullptr, tabs);
        std::vector<int> down;
        std::vector<int> up;
        for (int i = 0; i < tabs; ++i) {
            // The page is looked up again for each key, because the previous key has hidden the
            // page that received it.
            QTest::keyClick(&page(holder->TabCtrl()->currentIndex()), Qt::Key_PageDown);
            down.push_back(holder->TabCtrl()->currentIndex());
        }
        for (int i = 0; i < tabs; ++i) {
            QTest::keyClick(&page(holder->TabCtrl()->currentIndex()), Qt::Key_PageUp);
            up.push_back(holder->TabCtrl()->currentIndex());
        }
        // With two tabs both directions give 1, 0, so this case shows only the wrapping. The four
        // tabs tell the directions apart: down gives 1, 2, 3, 0 and up gives 3, 2, 1, 0. Going up
        // starts from tab 0 because going down ended there.
        if (tabs == 2) {
            EXPECT_EQ(down, (std::vector<int>{1, 0}));
            EXPECT_EQ(up, (std::vector<int>{1, 0}));
        } else {
            EXPECT_EQ(down, (std::vector<int>{1, 2, 3, 0}));
            EXPECT_EQ(up, (std::vector<int>{3, 2, 1, 0}));
        }
    }
}

// A combo box takes Page Down for itself and moves its selection. The holder has to get the key
// first, or the filtering would change from index 0 while the tab stayed.
TEST_F(MainPageTest, PageKeysBelongToTheHolderEvenInAComboBox) {
    open();
    auto* filtering = item<QComboBox>(Tabs::MainPage, kFiltering);
    QTest::keyClick(filtering, Qt::Key_PageDown);
    EXPECT_EQ(filtering->currentIndex(), 0);
    EXPECT_EQ(holder->TabCtrl()->currentIndex(), 1);
    EXPECT_TRUE(page(Tabs::AppearancePage).isVisible());
    EXPECT_FALSE(page(Tabs::MainPage).isVisible());
}

TEST_F(MainPageTest, EnterConfirmsAndEscapeCancels) {
    open();
    // Enter runs the checks: the first refuses the empty name.
    QTest::keyClick(lineEdit(Tabs::MainPage, kLoginEdit), Qt::Key_Return);
    EXPECT_TRUE(holder->isVisible());
    ASSERT_EQ(prompt.boxes.size(), 1u);
    fill("North", "10.0.0.1", "5556", "dispatcher");
    // Return is the main key and Enter the keypad's; Qt tells them apart, so both are tried.
    QTest::keyClick(lineEdit(Tabs::MainPage, kLoginEdit), Qt::Key_Enter);
    EXPECT_FALSE(holder->isVisible());
    EXPECT_EQ(holder->result(), CNoxModuleDialog::kIdOk);

    open();
    QTest::keyClick(lineEdit(Tabs::MainPage, kNameEdit), Qt::Key_Escape);
    EXPECT_FALSE(holder->isVisible());
    EXPECT_EQ(holder->result(), CNoxModuleDialog::kIdCancel);
    // After cancelling, the page is still the holder's child, so it is destroyed along with it.
    EXPECT_EQ(page(Tabs::MainPage).parentWidget(), holder.get());
}

TEST_F(MainPageTest, RunsModallyAsTheDocumentRunsIt) {
    CServerSettingsTabsHolderDialog dialog(&owner);
    int result = 0;
    // DoModal() returns only when the dialog ends, so the answer is handed over beforehand and
    // runs while the dialog is open.
    answerModal(
        [](QWidget* modal) {
            // The cast is unchecked and relies on the dialog run below being the modal one. That
            // dialog is a local one, not the fixture's holder, so its controls are fetched from
            // the pointer passed in.
            auto* holder = static_cast<CServerSettingsTabsHolderDialog*>(modal);
            CServerSettingsAbstractDialog* main = holder->GetPage(Tabs::MainPage);
            control<QLineEdit>(main, kNameEdit)->setText("North");
            control<QLineEdit>(main, kAddressEdit)->setText("10.0.0.1");
            control<QLineEdit>(main, kLoginEdit)->setText("dispatcher");
            control<QAbstractButton>(holder, CServerSettingsTabsHolderDialog::kOkCommand)->click();
        },
        [&] { result = dialog.DoModal(); });
    EXPECT_EQ(result, CNoxModuleDialog::kIdOk);
    EXPECT_EQ(dialog.Values().GetServerName(), "North");
    // Port and SSL box were not filled in, so these are the defaults carried through a modal run.
    EXPECT_EQ(dialog.Values().GetPort(), 5556);
    EXPECT_EQ(dialog.Values().GetPortSslFlag(), 1);
}

}  // namespace
}  // namespace orca::test
