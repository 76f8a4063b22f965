/*
 * Chooses the program's UI language at start, offers the choice in a menu, reads machine-wide
 * settings and starts threads that work in a given language. InitInstance takes the stored
 * language or derives one from the system, then registers this object as the module that
 * GetNoxModule() callers use. A menu choice is only written to the profile and announced, while
 * the running language stays as it is. The thread helpers pass a language on to the new thread
 * before its function runs.
 */
#include "NoxWinApp.h"

#include "Prompt.h"

#include <QAction>
#include <QLocale>
#include <QMenu>
#include <QSettings>

namespace {

struct LanguageCommand {
    int command;
    int language;
    int nameString;
};
// A row's index is also its slot in languageActions_, so both must have the same length; the order
// here is the order in the menu.
constexpr std::array<LanguageCommand, 3> kLanguageCommands{{
    {1, orca::kLangEnglish, 1},
    {2, orca::kLangPolish, 2},
    {3, orca::kLangSlovak, 3},
}};
constexpr int kRestartNoticeString = 4;

QSettings machineProfile() {
    // QSettings cannot be copied; returning it by value works because the object is constructed
    // directly in the caller.
    return QSettings(QSettings::SystemScope, CNoxModule::kProfileOrganization,
                     CNoxModule::kProfileApplication);
}

}  // namespace

CNoxWinApp::CNoxWinApp(QString root, QObject* parent) : QObject(parent), CNoxModule(std::move(root)) {
    for (std::size_t i = 0; i < kLanguageCommands.size(); ++i) {
        auto* action = new QAction(this);
        action->setCheckable(true);
        const int command = kLanguageCommands[i].command;
        connect(action, &QAction::triggered, this, [this, command] {
            OnLanguageCommand(command);
            // A checkable action toggles itself when clicked, but the running language has not
            // changed, so the check marks are set back to it.
            UpdateLanguageChecks();
        });
        languageActions_[i] = action;
    }
    UpdateLanguageChecks();
}

CNoxWinApp::~CNoxWinApp() = default;

int CNoxWinApp::CommandLanguage(int command) {
    for (const LanguageCommand& c : kLanguageCommands)
        if (c.command == command) return c.language;
    return 0;
}

std::optional<int> CNoxWinApp::LanguageOfLocale(const QString& name) {
    // Accepts both spellings: "pl_PL" becomes "pl-pl", whose primary part "pl" gives Polish. For
    // English only "en" and "en-us" match; "en-gb" gives no value, and InitInstance then falls
    // back to English anyway.
    const QString n = name.toLower().replace(u'_', u'-');
    const QString primary = n.section(u'-', 0, 0);
    if (primary == u"pl") return orca::kLangPolish;
    if (primary == u"sk") return orca::kLangSlovak;
    if (n == u"en-us" || n == u"en") return orca::kLangEnglish;
    return std::nullopt;
}

QStringList CNoxWinApp::SystemUiLanguages() const { return QLocale::system().uiLanguages(); }

bool CNoxWinApp::InitInstance() {
    int lang = GetProfileInt(kLanguageSection, kLanguageEntry, orca::kLangNotChosen);
    if (lang == orca::kLangNotChosen) {
        const QStringList preferred = SystemUiLanguages();
        // Only the first preference counts: with German first and Polish second the result is
        // English. The derived language is not stored, so it is worked out again at each start
        // until the user picks one.
        const auto user = preferred.isEmpty() ? std::nullopt : LanguageOfLocale(preferred.front());
        lang = user && HasLanguage(*user) ? *user : orca::kLangEnglish;
    }
    // A stored language the program has no resources for is kept as it is: every
    // lookup then goes through neutral and English.
    SetUiLanguage(lang);
    SetNoxModule(this);
    UpdateLanguageChecks();
    return true;
}

void CNoxWinApp::UpdateLanguageChecks() {
    for (std::size_t i = 0; i < kLanguageCommands.size(); ++i)
        languageActions_[i]->setChecked(ThreadLanguage() == kLanguageCommands[i].language);
}

QAction* CNoxWinApp::LanguageAction(int command) const {
    for (std::size_t i = 0; i < kLanguageCommands.size(); ++i)
        if (kLanguageCommands[i].command == command) return languageActions_[i];
    return nullptr;
}

void CNoxWinApp::AppendLanguageMenu(QMenu* menu) {
    if (!menu) return;
    for (std::size_t i = 0; i < kLanguageCommands.size(); ++i) {
        const LanguageCommand& c = kLanguageCommands[i];
        // Polish is always offered; English and Slovak only when they are complete
        // enough to run in.
        if (c.language != orca::kLangPolish && !HasLanguage(c.language)) continue;
        // The name is loaded on each call, so it is in the language in use when the menu is
        // filled.
        languageActions_[i]->setText(LoadLangString(c.nameString));
        menu->addAction(languageActions_[i]);
    }
    // The unique connection keeps a repeated call for the same menu from connecting twice; Qt
    // supports this for member functions but not for lambdas.
    connect(menu, &QMenu::aboutToShow, this, &CNoxWinApp::UpdateLanguageChecks, Qt::UniqueConnection);
    UpdateLanguageChecks();
}

void CNoxWinApp::OnLanguageCommand(int command) {
    const int lang = CommandLanguage(command);
    if (lang == 0) return;
    // Compares with the stored choice, not the running language: after picking another language,
    // picking the running one again is written and announced too. The default 0 matches no
    // language, so a first choice is stored even if it is already in use.
    if (GetProfileInt(kLanguageSection, kLanguageEntry, 0) == lang) return;
    WriteProfileInt(kLanguageSection, kLanguageEntry, lang);
    orca::Prompt::Message notice;
    notice.text = LoadLangString(kRestartNoticeString);
    notice.caption = LoadLangString(128);
    notice.icon = QMessageBox::Information;
    orca::GetPrompt().ShowMessage(nullptr, notice);
}

int CNoxWinApp::GetMachineProfileInt(const QString& section, const QString& entry,
                                     int defaultValue) const {
    const QVariant v = machineProfile().value(section + u'/' + entry);
    bool ok = false;
    // Going through text accepts a number stored as an integer or as decimal digits; "12abc",
    // "0x10" or a missing entry gives the default.
    const int n = v.toString().toInt(&ok, 10);
    return v.isValid() && ok ? n : defaultValue;
}

QString CNoxWinApp::GetMachineProfileString(const QString& section, const QString& entry,
                                            const QString& defaultValue) const {
    const QVariant v = machineProfile().value(section + u'/' + entry);
    return v.isValid() ? v.toString() : defaultValue;
}

std::optional<QByteArray> CNoxWinApp::GetMachineProfileBinary(const QString& section,
                                                              const QString& entry) const {
    const QVariant v = machineProfile().value(section + u'/' + entry);
    // A value stored as text counts as absent here and is not converted to bytes.
    if (v.typeId() != QMetaType::QByteArray) return std::nullopt;
    return v.toByteArray();
}

QString CNoxWinApp::GetManualName() const {
    return GetMachineProfileString(kLanguageSection, QStringLiteral("Manual%1").arg(ThreadLanguage()));
}

namespace {

std::jthread startInLanguage(int lang, std::function<void(std::stop_token)> function) {
    return std::jthread([lang, f = std::move(function)](std::stop_token stop) {
        // Must run on the new thread and before the function, so that whatever it loads is already
        // in the right language.
        CNoxModule::SetThreadLanguage(lang);
        f(stop);
    });
}

}  // namespace

// The language is read on the calling thread. Keep the returned jthread: dropping it requests a
// stop and blocks until the function ends.
std::jthread BeginLangThread(std::function<void(std::stop_token)> function) {
    return startInLanguage(CNoxModule::ThreadLanguage(), std::move(function));
}

void CNoxWinThread::Start() {
    // The thread uses this object through Run, so the object must outlive it.
    thread_ = startInLanguage(language_, [this](std::stop_token stop) { Run(stop); });
}

void CNoxWinThread::Stop() {
    // Nothing to do before Start or after an earlier Stop.
    if (!thread_.joinable()) return;
    // A stop is only a request: join waits until Run notices the token and returns. Calling Stop
    // from inside Run would make the thread wait for itself.
    thread_.request_stop();
    thread_.join();
}
