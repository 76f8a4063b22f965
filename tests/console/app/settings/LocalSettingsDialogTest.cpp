// The local settings dialog, offscreen over fake keyboards, a recording launcher
// and a recording prompt.
#include "../keyboard/KeyboardFakes.h"
#include "ConsoleTestSupport.h"
#include "NoxModule.h"
#include "Prompt.h"
#include "RecordingPrompt.h"
#include "TextFit.h"
#include "settings/ClientSettings.h"
#include "settings/LocalSettingsDialog.h"
#include "settings/ProcessLauncher.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

using namespace orca::test;

// Keeps each request as one line of text and starts nothing. A request is recorded even when
// installed is false, which plays a program that is not there.
class RecordingLauncher : public orca::ProcessLauncher {
public:
    bool startDetached(const QString& program, const QStringList& arguments) override {
        started.push_back(program + u' ' + arguments.join(u' '));
        return installed;
    }
    std::vector<QString> started;
    bool installed = true;
};

// The dialog works on real settings, over fake keyboards and ports. Controls are reached by their
// numeric ids, where 1 is OK and 2 is Cancel. A test first sets up the fakes and settings, then
// calls open.
class LocalSettingsDialogTest : public testing::Test {
protected:
    void SetUp() override {
        CNoxModule::SetUiLanguage(1033);
        orca::SetPrompt(&prompt);
        // Anything written below the configuration folder goes to a temporary one instead of the
        // user's own. The variable belongs to the whole process, so its old value is kept for
        // TearDown.
        saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    }
    void TearDown() override {
        // The dialog goes first, while the prompt, settings and launcher that it may use are still
        // there.
        dialog.reset();
        orca::SetPrompt(nullptr);
        CNoxModule::SetUiLanguage(1033);
        // A variable that was not set comes back empty, which the XDG rules treat the same way.
        qputenv("XDG_CONFIG_HOME", saved);
    }

    // Built at the first call, so a test can change the fake keyboards and ports before the
    // settings see them.
    CClientSettings& settings() {
        if (!settings_) settings_ = std::make_unique<CClientSettings>(keyboards.hardware());
        return *settings_;
    }
    // Creates the dialog without a modal run. The creation is checked with EXPECT because a
    // function that returns a value cannot hold an ASSERT. Calling it again replaces the dialog,
    // as the language test does.
    CLocalSettingsDialog& open() {
        dialog = std::make_unique<CLocalSettingsDialog>(settings(), launcher, &mainWindow);
        EXPECT_TRUE(dialog->Create(&mainWindow));
        return *dialog;
    }
    // Gives null when the control is not a T, so T has to be the control's class or a base of it,
    // as click uses QAbstractButton for push buttons and check boxes alike.
    template <class T>
    T* item(int id) {
        return qobject_cast<T*>(dialog->GetDlgItem(id));
    }
    void click(int id) { item<QAbstractButton>(id)->click(); }
    QStringList items(int id) {
        QStringList texts;
        for (int i = 0; i < item<QComboBox>(id)->count(); ++i) texts << item<QComboBox>(id)->itemText(i);
        return texts;
    }

    // Members go in reverse order, so this order matters: the dialog before the settings it edits
    // and the main window that is its parent, the settings before the keyboards they were built
    // on.
    QTemporaryDir config;
    QByteArray saved;
    QWidget mainWindow;
    FakeKeyboards keyboards;
    RecordingLauncher launcher;
    RecordingPrompt prompt;
    std::unique_ptr<CClientSettings> settings_;
    std::unique_ptr<CLocalSettingsDialog> dialog;
};

TEST_F(LocalSettingsDialogTest, OpeningShowsTheSettings) {
    settings().setAGC(0);
    settings().setMaxAGC(4);
    settings().setMaxOutputAGC(7);
    settings().setAutoHide(1);
    settings().setAutoStart(1);
    settings().setAutoHideTime(45);
    open();
    EXPECT_FALSE(item<QCheckBox>(1066)->isChecked());
    // A gain control that is off disables its slider, but the slider still shows the stored level,
    // here 4.
    EXPECT_FALSE(item<QSlider>(1122)->isEnabled());
    EXPECT_EQ(item<QSlider>(1122)->value(), 4);
    EXPECT_EQ(item<QSlider>(1122)->minimum(), 1);
    EXPECT_EQ(item<QSlider>(1122)->maximum(), 10);
    EXPECT_TRUE(item<QCheckBox>(1067)->isChecked());
    EXPECT_TRUE(item<QSlider>(1123)->isEnabled());
    EXPECT_EQ(item<QSlider>(1123)->value(), 7);
    EXPECT_TRUE(item<QCheckBox>(1128)->isChecked());
    EXPECT_TRUE(item<QCheckBox>(1130)->isChecked());
    EXPECT_TRUE(item<QCheckBox>(1140)->isChecked());
    EXPECT_FALSE(item<QCheckBox>(1142)->isChecked());
    // The port address is shown in hexadecimal without a prefix, while the hide time below is
    // decimal.
    EXPECT_EQ(item<QLineEdit>(1065)->text(), QStringLiteral("378"));
    EXPECT_EQ(item<QLineEdit>(1129)->text(), QStringLiteral("45"));
    EXPECT_EQ(item<QComboBox>(1127)->currentText(), QStringLiteral("LPT1"));
    EXPECT_EQ(items(1162), (QStringList{"WaveOut (no audio mixer)", "NOX DirectSound"}));
    EXPECT_EQ(item<QComboBox>(1162)->currentText(), QStringLiteral("NOX DirectSound"));
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    keepGrab(grab(*dialog), QStringLiteral("local-settings"));
}

TEST_F(LocalSettingsDialogTest, StoredOutsideRendererWithoutItShowsOwnRendererAndStoresItOnOk) {
    settings().setAudioRenderer(2);
    open();
    EXPECT_EQ(item<QComboBox>(1162)->currentText(), QStringLiteral("NOX DirectSound"));
    // Opening only shows.
    EXPECT_EQ(settings().getAudioRenderer(), 2);
    // OK stores the item that is shown, not the value that was loaded, so the stored 2 becomes 1.
    // The stored number is the position in the list: 0 for WaveOut, 1 for the own renderer, 2 for
    // the outside one.
    click(1);
    EXPECT_EQ(dialog->result(), CNoxModuleDialog::kIdOk);
    EXPECT_EQ(settings().getAudioRenderer(), 1);
}

TEST_F(LocalSettingsDialogTest, OutsideRendererPresentIsOfferedAndSelected) {
    // Set before open, so that the list is filled with the third renderer present.
    keyboards.outsideRenderer = true;
    settings().setAudioRenderer(2);
    open();
    EXPECT_EQ(items(1162), (QStringList{"WaveOut (no audio mixer)", "NOX DirectSound", "ReClock"}));
    EXPECT_EQ(item<QComboBox>(1162)->currentText(), QStringLiteral("ReClock"));
    item<QComboBox>(1162)->setCurrentIndex(0);
    click(1);
    EXPECT_EQ(settings().getAudioRenderer(), 0);
}

// The item counts from 0 and the reported ports from 1, so item 0 belongs to reported port 1. The
// address is the expected text of the edit, in hexadecimal.
struct PortCase {
    const char* name;
    int item;
    std::map<int, std::uint32_t> reported;
    const char* address;
};
void PrintTo(const PortCase& c, std::ostream* os) { *os << c.name; }

class PortSelection : public LocalSettingsDialogTest, public testing::WithParamInterface<PortCase> {};

TEST_P(PortSelection, PortItemWritesItsAddress) {
    // Has to come before open, which builds the settings and the dialog over these ports.
    keyboards.ports->reported = GetParam().reported;
    open();
    item<QComboBox>(1127)->setCurrentIndex(GetParam().item);
    EXPECT_EQ(item<QLineEdit>(1065)->text(), QString::fromLatin1(GetParam().address));
}

// A reported address wins over the fixed one for the first two ports. In Lpt1Fallback the system
// reports just port 2, so item 0 gives 378 and not the 3BC of the other port. Lpt3 takes 3BC
// although 123 is reported for it.
INSTANTIATE_TEST_SUITE_P(Ports, PortSelection,
                         testing::Values(PortCase{"Lpt1Reported", 0, {{1, 0x3BC}}, "3BC"},
                                         PortCase{"Lpt1Fallback", 0, {{2, 0x3BC}}, "378"},
                                         PortCase{"Lpt2Reported", 1, {{1, 0x378}, {2, 0x2BC}}, "2BC"},
                                         PortCase{"Lpt2Fallback", 1, {{1, 0x378}}, "278"},
                                         PortCase{"Lpt3", 2, {{1, 0x378}, {3, 0x123}}, "3BC"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LocalSettingsDialogTest, OkReopensThePortAtTheChosenAddress) {
    open();
    item<QComboBox>(1127)->setCurrentIndex(2);
    click(1);
    EXPECT_EQ(settings().getLptPort().getName(), QStringLiteral("LPT3"));
    EXPECT_EQ(settings().getLptPort().getBaseAddress(), 0x3BC);
    // The set must match exactly: the new base 3BC and the address 0x402 above it, 7BE. Had the
    // old port stayed open, its addresses would be in the set too.
    EXPECT_EQ(keyboards.ports->with([](const FakePorts& p) { return p.enabled; }),
              (std::set<std::uint16_t>{0x3BC, 0x3BC + 0x402}));
}

struct TextCase {
    const char* name;
    const char* address;
    const char* period;
    int base;
    int autoHideTime;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class TypedNumbers : public LocalSettingsDialogTest, public testing::WithParamInterface<TextCase> {};

TEST_P(TypedNumbers, UnreadableTextsTakeTheClampedValues) {
    open();
    // setText is not held back by a validator, so texts that could not be typed still reach the OK
    // handling.
    item<QLineEdit>(1065)->setText(QString::fromLatin1(GetParam().address));
    item<QLineEdit>(1129)->setText(QString::fromLatin1(GetParam().period));
    click(1);
    EXPECT_EQ(settings().getLptPort().getBaseAddress(), GetParam().base);
    EXPECT_EQ(settings().getAutoHideTime(), GetParam().autoHideTime);
}

// An address that is unreadable, too large or zero becomes 378. A period that is empty, too large
// or zero becomes 1, so 99999999999 falls to the lowest value and not to the highest.
INSTANTIATE_TEST_SUITE_P(Texts, TypedNumbers,
                         testing::Values(TextCase{"Readable", "2BC", "90", 0x2BC, 90},
                                         TextCase{"NoHexGivesDefaultPort", "ZZ", "", 0x378, 1},
                                         TextCase{"TooLarge", "FFFFFFFFFF", "99999999999", 0x378, 1},
                                         TextCase{"ZeroPeriod", "0", "0", 0x378, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LocalSettingsDialogTest, EditsTakeUpperCaseHexAndDigits) {
    open();
    item<QLineEdit>(1065)->clear();
    QTest::keyClicks(item<QLineEdit>(1065), QStringLiteral("3bc"));
    EXPECT_EQ(item<QLineEdit>(1065)->text(), QStringLiteral("3BC"));
    item<QLineEdit>(1129)->clear();
    // Real key presses pass through the edit's own filter: of these four just 1 and 2 arrive.
    QTest::keyClicks(item<QLineEdit>(1129), QStringLiteral("1a2-"));
    EXPECT_EQ(item<QLineEdit>(1129)->text(), QStringLiteral("12"));
}

TEST_F(LocalSettingsDialogTest, UncheckingGainControlDisablesItsSliderAtOnce) {
    open();
    // Each check box is paired with its own slider. Both controls start switched on, so the first
    // click disables the slider and the second brings it back.
    for (const auto& [check, slider] : {std::pair{1066, 1122}, std::pair{1067, 1123}}) {
        ASSERT_TRUE(item<QSlider>(slider)->isEnabled());
        click(check);
        EXPECT_FALSE(item<QSlider>(slider)->isEnabled());
        click(check);
        EXPECT_TRUE(item<QSlider>(slider)->isEnabled());
    }
}

TEST_F(LocalSettingsDialogTest, OkStoresEveryControl) {
    open();
    // One click flips each box away from its default, so every expected value below differs from
    // the one at opening: both gain controls go from 1 to 0, automatic hiding from 0 to 1. A
    // control that OK forgot would keep its default and show up.
    for (int id : {1066, 1067, 1128, 1130, 1140, 1142}) click(id);
    item<QSlider>(1122)->setValue(9);
    item<QSlider>(1123)->setValue(3);
    item<QComboBox>(1162)->setCurrentIndex(0);
    click(1);
    EXPECT_EQ(settings().getAGC(), 0);
    EXPECT_EQ(settings().getOutputAGC(), 0);
    EXPECT_EQ(settings().getAutoHide(), 1);
    EXPECT_EQ(settings().getAlwaysOnTop(), 0);
    EXPECT_EQ(settings().getAutoStart(), 1);
    EXPECT_EQ(settings().getStartMinimized(), 1);
    EXPECT_EQ(settings().getMaxAGC(), 9);
    EXPECT_EQ(settings().getMaxOutputAGC(), 3);
    EXPECT_EQ(settings().getAudioRenderer(), 0);
    EXPECT_EQ(settings().getPasswordEncryption(), 0);
}

TEST_F(LocalSettingsDialogTest, PortNameOutsideTheListIsKept) {
    // A name that the list does not hold selects nothing, which gives index -1. OK must then leave
    // the name alone instead of storing an empty one.
    settings().getLptPort().setName(QStringLiteral("LPT9"));
    open();
    EXPECT_EQ(item<QComboBox>(1127)->currentIndex(), -1);
    click(1);
    EXPECT_EQ(settings().getLptPort().getName(), QStringLiteral("LPT9"));
}

TEST_F(LocalSettingsDialogTest, CancelChangesNothing) {
    open();
    for (int id : {1066, 1067, 1128, 1130, 1140, 1142}) click(id);
    item<QComboBox>(1127)->setCurrentIndex(2);
    item<QComboBox>(1162)->setCurrentIndex(0);
    item<QLineEdit>(1129)->setText(QStringLiteral("5"));
    // Counted after the edits and before Cancel, so an equal count afterwards shows that Cancel
    // did not open the port again.
    const auto enablesBefore = keyboards.ports->with([](const FakePorts& p) { return p.enables.size(); });
    click(2);
    EXPECT_EQ(dialog->result(), CNoxModuleDialog::kIdCancel);
    EXPECT_EQ(settings().getAGC(), 1);
    EXPECT_EQ(settings().getOutputAGC(), 1);
    EXPECT_EQ(settings().getAutoHide(), 0);
    EXPECT_EQ(settings().getAlwaysOnTop(), 1);
    EXPECT_EQ(settings().getAudioRenderer(), 1);
    EXPECT_EQ(settings().getAutoHideTime(), 30);
    EXPECT_EQ(settings().getLptPort().getName(), QStringLiteral("LPT1"));
    EXPECT_EQ(keyboards.ports->with([](const FakePorts& p) { return p.enables.size(); }), enablesBefore);
}

TEST_F(LocalSettingsDialogTest, SoundButtonsClearTopmostAndStartTheSoundSettings) {
    open();
    // Qt hides a window when its flags are changed, so the dialog has to be visible first for the
    // check after the click to mean anything.
    dialog->show();
    click(1047);
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(dialog->isVisible());
    click(1048);
    // The first button asks for tab 4 and the second for tab 3, in the order of the clicks.
    EXPECT_EQ(launcher.started, (std::vector<QString>{"pavucontrol --tab=4", "pavucontrol --tab=3"}));
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(LocalSettingsDialogTest, SoundButtonsLeaveTheModalDialogRunning) {
    dialog = std::make_unique<CLocalSettingsDialog>(settings(), launcher, &mainWindow);
    bool okClicked = false;
    // Has to be set up before DoModal, which does not return until the dialog ends. The lambda
    // then runs inside the modal loop and clicks from there.
    whenModal([&](QWidget* modal) {
        ASSERT_EQ(modal, dialog.get());
        click(1047);
        // OK only once the sound button's events are through: a modal run that the
        // button ended has returned by then.
        QTimer::singleShot(0, dialog.get(), [&] {
            // Tells an end by the OK click from one that the sound button caused. The reference
            // stays good, since DoModal returns before the test's locals go.
            okClicked = true;
            click(1);
        });
    });
    EXPECT_EQ(dialog->DoModal(), CNoxModuleDialog::kIdOk);
    EXPECT_TRUE(okClicked);
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    // A widget has no window handle until its native window is made, so this guards the next line.
    ASSERT_NE(dialog->windowHandle(), nullptr);
    EXPECT_FALSE(dialog->windowHandle()->flags() & Qt::WindowStaysOnTopHint);  // the window system's too
    EXPECT_EQ(launcher.started, (std::vector<QString>{"pavucontrol --tab=4"}));
}

TEST_F(LocalSettingsDialogTest, MissingSoundSettingsProgramIsReported) {
    launcher.installed = false;
    open();
    click(1048);
    ASSERT_EQ(prompt.messages.size(), 1u);
    // The message has to name the program in quotes, so the operator knows what to install.
    EXPECT_TRUE(prompt.messages[0].contains(QStringLiteral("\"pavucontrol\""))) << prompt.messages[0].toStdString();
}

TEST_F(LocalSettingsDialogTest, FirstFocusIsTheFirstTabStopNotOk) {
    // Modeless, created and shown.
    open();
    dialog->show();
    EXPECT_EQ(dialog->focusWidget(), dialog->GetDlgItem(1047));
    dialog.reset();

    // Modal: Space on the default button would end the dialog at once.
    dialog = std::make_unique<CLocalSettingsDialog>(settings(), launcher, &mainWindow);
    QWidget* focused = nullptr;
    whenModal([&](QWidget* modal) {
        // Taken while the modal run is on, as the focus may be gone once the dialog has closed.
        // The Cancel click that follows ends the run.
        focused = modal->focusWidget();
        click(2);
    });
    EXPECT_EQ(dialog->DoModal(), CNoxModuleDialog::kIdCancel);
    EXPECT_EQ(focused, dialog->GetDlgItem(1047));
}

// The separate marks along one pixel row of an image.
int marksAlong(const QImage& image, int y) {
    // The pixel at the left edge serves as the background, so the row has to begin outside a mark.
    const QRgb background = image.pixel(0, y);
    int marks = 0;
    bool inMark = false;
    for (int x = 0; x < image.width(); ++x) {
        const bool ink = image.pixel(x, y) != background;
        // A mark counts where it begins, so one several pixels wide counts once. With b for
        // background and i for ink, the row b i i b i gives 2.
        marks += ink && !inMark ? 1 : 0;
        inMark = ink;
    }
    return marks;
}

TEST_F(LocalSettingsDialogTest, GainSlidersShowATickForEachLevel) {
    open();
    dialog->show();
    for (const int id : {1122, 1123}) {
        QSlider* bar = item<QSlider>(id);
        EXPECT_NE(bar->tickPosition(), QSlider::NoTicks) << id;
        // Below the handle, one mark per level from 1 to 10.
        const QImage image = grab(*bar);
        int most = 0;
        // Which row holds the ticks depends on the style, so the lower half is searched and the
        // largest count taken. Blank rows give 0, and a row through an unbroken line gives just 1.
        for (int y = image.height() / 2; y < image.height(); ++y) most = std::max(most, marksAlong(image, y));
        EXPECT_EQ(most, 10) << id;
    }
    // A long range keeps its ticks apart.
    item<QSlider>(1122)->setRange(0, 1000);
    // One tick per level would make 1001 marks here; steps of 50 over the range of 1000 leave 21.
    EXPECT_EQ(item<QSlider>(1122)->tickInterval(), 50);
}

TEST_F(LocalSettingsDialogTest, TextsFitTheirControlsInBothLanguages) {
    for (const int language : {1033, 1045}) {
        CNoxModule::SetUiLanguage(language);
        // The dialog takes its texts when it is created, so it is opened anew after each change of
        // language.
        open();
        const QStringList misfits = textsThatDoNotFit(*dialog, 4);
        EXPECT_TRUE(misfits.isEmpty()) << language << ": " << misfits.join(u'\n').toStdString();
    }
}

TEST_F(LocalSettingsDialogTest, PolishTexts) {
    CNoxModule::SetUiLanguage(1045);
    open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Ustawienia lokalne"));
    // The note in brackets is translated, but the renderer names are the same in both languages.
    EXPECT_EQ(items(1162), (QStringList{QStringLiteral("WaveOut (brak miksera dźwięku)"), "NOX DirectSound"}));
    EXPECT_EQ(item<QAbstractButton>(2)->text(), QStringLiteral("Anuluj"));
    keepGrab(grab(*dialog), QStringLiteral("local-settings-pl"));
}

}  // namespace
