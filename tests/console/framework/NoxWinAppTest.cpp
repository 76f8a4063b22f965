/*
 * Starts a test application under a chosen locale and stored settings, then checks the language it
 * runs in, its strings, menu, profile access and threads. The fixture points QSettings at a
 * temporary folder and installs a prompt that records messages instead of showing them. A test
 * that needs a stored language writes it first, then builds the application and calls
 * InitInstance, and only after that looks at the result. The prompt and the UI language are
 * process-wide, so the fixture puts both back after the test.
 */
#include "NoxWinApp.h"
#include "Prompt.h"

#include "ConsoleTestSupport.h"

#include <QAction>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

namespace {

// Counts the messages the program would have shown.
class RecordingPrompt : public orca::Prompt {
public:
    // Answers Ok at once with no window open, so the code under test runs on and the test can look
    // at the kept copy afterwards.
    QMessageBox::StandardButton ShowMessage(QWidget*, const Message& message) override {
        shown.push_back(message);
        return QMessageBox::Ok;
    }
    // No folder, which is also what the real picker gives when it is cancelled.
    std::optional<QString> PickFolder(QWidget*, const QString&, int) override { return std::nullopt; }
    std::vector<Message> shown;
};

// An application whose user speaks the given locale.
class TestApp : public CNoxWinApp {
public:
    explicit TestApp(QString locale) : locale_(std::move(locale)) {}
    // A list of one locale in place of the system's, so the outcome does not depend on the machine
    // that runs the tests.
    QStringList SystemUiLanguages() const override { return {locale_}; }

private:
    QString locale_;
};

// Profiles in a folder of the test's own; the UI language put back afterwards.
class WinAppTest : public testing::Test {
protected:
    // The paths have to be set before the first QSettings object is made, because setPath does not
    // affect objects that already exist.
    void SetUp() override {
        ASSERT_TRUE(profiles_.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profiles_.filePath("user"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, profiles_.filePath("system"));
        orca::SetPrompt(&prompt_);
    }
    // The installed prompt is a member of this fixture, so the global pointer to it must be
    // dropped before the fixture is destroyed.
    void TearDown() override {
        orca::SetPrompt(nullptr);
        CNoxModule::SetUiLanguage(orca::kLangEnglish);
    }
    // Opens the user scope in native format, the pair redirected in SetUp. QSettings cannot be
    // copied; the returned object is built directly in the caller's place.
    static QSettings user() { return QSettings("NOX", "Orca link"); }
    static QSettings machine() { return QSettings(QSettings::SystemScope, "NOX", "Orca link"); }
    // Takes a QVariant so that a case can store text such as "12abc" as well as a number.
    static void store(const QVariant& v) { user().setValue("Languages/Current", v); }

    QTemporaryDir profiles_;
    RecordingPrompt prompt_;
};

// One start: an empty `stored` means that no value is written at all, which is a different case
// from writing one the program rejects.
struct StartCase {
    std::optional<QVariant> stored;
    const char* locale;
    int language;
};

// GoogleTest finds this through the namespace of StartCase, so the two must stay together;
// otherwise a failure prints the struct as raw bytes.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.locale << " -> " << c.language; }

class StartUpLanguageTest : public WinAppTest, public testing::WithParamInterface<StartCase> {};

TEST_P(StartUpLanguageTest, StoredValueElseTheUsersLanguageWhenTheProgramHasIt) {
    const StartCase& c = GetParam();
    if (c.stored) store(*c.stored);
    TestApp app(c.locale);
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(CNoxModule::UiLanguage(), c.language);
    EXPECT_EQ(&GetNoxModule(), &app);
    EXPECT_TRUE(prompt_.shown.empty());
}

// A usable stored value wins over the locale: 1051 gives Slovak to an en-US user. The values 4096
// and "12abc" are rejected, and their rows use pl-PL so that falling back to the user's language
// (Polish) can be told from falling back to English.
INSTANTIATE_TEST_SUITE_P(
    Table, StartUpLanguageTest,
    testing::Values(StartCase{std::nullopt, "pl-PL", orca::kLangPolish},
                    StartCase{std::nullopt, "de-DE", orca::kLangEnglish},
                    StartCase{std::nullopt, "sk-SK", orca::kLangEnglish},  // no string 128
                    StartCase{std::nullopt, "en-GB", orca::kLangEnglish},
                    StartCase{QVariant(1051), "en-US", orca::kLangSlovak},
                    StartCase{QVariant(1031), "pl-PL", 1031},  // kept, though no resources
                    StartCase{QVariant(4096), "pl-PL", orca::kLangPolish},
                    StartCase{QVariant("12abc"), "pl-PL", orca::kLangPolish}),
    [](const auto& info) {
        // GoogleTest accepts letters, digits and underscores in these names and needs them unique,
        // hence the removed hyphen: the first row becomes "Stored_None_plPL".
        std::string stored = info.param.stored ? info.param.stored->toString().toStdString() : "None";
        std::string locale = info.param.locale;
        std::erase(locale, '-');
        return "Stored_" + stored + "_" + locale;
    });

TEST_F(WinAppTest, SlovakHasItsLanguageNamesAndTheRestartNoticeAndEnglishForTheRest) {
    store(1051);
    // With an en-US user, Slovak text can come only from the stored 1051. The fallback works
    // string by string: 3 and 4 are Slovak while 128 comes out in English.
    TestApp app("en-US");
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(app.LoadLangString(3), QString::fromUtf8("Slovenčina"));
    EXPECT_EQ(app.LoadLangString(4), QString::fromUtf8("Nastavenia jazyka sa použijú po reštarte programu."));
    EXPECT_EQ(app.LoadLangString(128), "Nox Orca Link");
}

TEST_F(WinAppTest, LanguageMenuOffersEnglishAndPolishCheckedByTheRunningLanguage) {
    TestApp app("pl-PL");
    ASSERT_TRUE(app.InitInstance());
    QMenu menu;
    app.AppendLanguageMenu(&menu);
    // Stops the test on a wrong count, since the lines below index the list. Slovak is not
    // offered, although a stored 1051 is honoured at start.
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[0]->text(), "Angielski (English)");
    EXPECT_EQ(menu.actions()[1]->text(), "Polski");
    EXPECT_FALSE(menu.actions()[0]->isChecked());
    EXPECT_TRUE(menu.actions()[1]->isChecked());
}

TEST_F(WinAppTest, ChoosingTheStoredLanguageDoesNothingAnotherIsStoredAndAnnouncedOnce) {
    store(1045);
    TestApp app("pl-PL");
    ASSERT_TRUE(app.InitInstance());
    // Action 2 stands for the 1045 already stored, so nothing is written or announced.
    app.LanguageAction(2)->trigger();
    EXPECT_TRUE(prompt_.shown.empty());
    EXPECT_EQ(user().value("Languages/Current").toInt(), 1045);

    app.LanguageAction(1)->trigger();
    EXPECT_EQ(user().value("Languages/Current").toInt(), 1033);
    ASSERT_EQ(prompt_.shown.size(), 1u);
    // The notice comes in the running language; the program keeps that until restarted.
    EXPECT_EQ(prompt_.shown[0].text,
              "Ustawienia języka zostaną zastosowane po ponownym uruchomieniu programu.");
    EXPECT_TRUE(prompt_.shown[0].topmost);
    EXPECT_EQ(CNoxModule::UiLanguage(), orca::kLangPolish);
    // The check mark shows the running language, not the stored choice: with 1033 now stored, it
    // stays on Polish.
    EXPECT_TRUE(app.LanguageAction(2)->isChecked());
    EXPECT_FALSE(app.LanguageAction(1)->isChecked());
    // 1033 is already the stored value, so choosing it again is no change and the count of notices
    // stays at 1.
    app.LanguageAction(1)->trigger();
    EXPECT_EQ(prompt_.shown.size(), 1u);
}

TEST_F(WinAppTest, MachineProfileIsReadAndTheManualFollowsTheLanguage) {
    // The key ends in the language number, so a program running in 1045 finds this manual.
    machine().setValue("Languages/Manual1045", "manual-pl.pdf");
    machine().setValue("Audio/Level", 7);
    machine().setValue("Audio/Key", QByteArray("\x01\x02", 2));
    TestApp app("pl-PL");
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(app.GetManualName(), "manual-pl.pdf");
    EXPECT_EQ(app.GetMachineProfileInt("Audio", "Level", 3), 7);
    EXPECT_EQ(app.GetMachineProfileInt("Audio", "Missing", 3), 3);
    EXPECT_EQ(app.GetMachineProfileString("Audio", "Missing", "x"), "x");
    EXPECT_EQ(app.GetMachineProfileBinary("Audio", "Key"), QByteArray("\x01\x02", 2));
    // A missing binary value yields an empty result, whereas the number and the string above fall
    // back to the caller's default.
    EXPECT_FALSE(app.GetMachineProfileBinary("Audio", "Missing"));
}

TEST_F(WinAppTest, ProfileBinaryMustHaveTheExactSizeAndSubSectionsEnumerate) {
    CNoxModule module;
    module.WriteProfileBinary("Window", "Placement", QByteArray(44, 'x'));
    module.WriteProfileInt("Servers/alpha", "Port", 5555);
    module.WriteProfileInt("Servers/beta", "Port", 5556);
    EXPECT_TRUE(module.GetProfileBinaryExact("Window", "Placement", 44));
    // A size that differs by one byte is refused; the 44 stored bytes are not cut down to 43.
    EXPECT_FALSE(module.GetProfileBinaryExact("Window", "Placement", 43));
    EXPECT_FALSE(module.GetProfileBinaryExact("Window", "Missing", 44));
    // A slash in the section name makes a sub-section. Callers can count up from 0 until the
    // result is empty; a negative index is empty too.
    EXPECT_EQ(module.EnumProfileSubKey("Servers", 0), "alpha");
    EXPECT_EQ(module.EnumProfileSubKey("Servers", 1), "beta");
    EXPECT_FALSE(module.EnumProfileSubKey("Servers", 2));
    EXPECT_FALSE(module.EnumProfileSubKey("Servers", -1));
}

// A language thread looks resources up in the language of the thread that started
// it; a plain thread follows the UI language.
TEST_F(WinAppTest, LanguageThreadsTakeTheirCreatorsLanguage) {
    CNoxModule module(":/res");
    CNoxModule::SetUiLanguage(orca::kLangEnglish);
    // Sets this thread apart from the UI language, so that the two lookup rules give different
    // texts for string 1.
    CNoxModule::SetThreadLanguage(orca::kLangPolish);
    QString inLangThread, inPlainThread;
    // The join comes before the captured string is read and before it goes out of scope.
    BeginLangThread([&](std::stop_token) { inLangThread = module.LoadLangString(1); }).join();
    std::thread([&] { inPlainThread = module.LoadLangString(1); }).join();

    struct Worker : CNoxWinThread {
        // Ends the thread while `seen` and this class's Run still exist; in the base destructor
        // both would already be gone.
        ~Worker() override { Stop(); }
        void Run(std::stop_token) override { seen = CNoxModule::ThreadLanguage(); }
        std::atomic<int> seen{0};
    } worker;
    // Cleared between building the worker and starting it: if the language were taken at Start,
    // the worker would not see Polish.
    CNoxModule::SetThreadLanguage(std::nullopt);
    worker.Start();
    worker.Stop();
    EXPECT_EQ(inLangThread, "Angielski (English)");
    EXPECT_EQ(inPlainThread, "English");
    EXPECT_EQ(worker.seen, orca::kLangPolish);  // the creator's, not the starter's
}

}  // namespace
