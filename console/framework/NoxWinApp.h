#pragma once

#include "NoxModule.h"

#include <QObject>
#include <QStringList>

#include <array>
#include <functional>
#include <stop_token>
#include <thread>

class QAction;
class QMenu;

/// The console's application object: the resource module plus the UI language,
/// chosen once at start-up, and the language commands. Created after the program's
/// QApplication, which it does not replace.
class CNoxWinApp : public QObject, public CNoxModule {
    Q_OBJECT
public:
    explicit CNoxWinApp(QString root = QStringLiteral(":/res"), QObject* parent = nullptr);
    ~CNoxWinApp() override;

    /// Chooses the UI language: the stored one, else the user's when the program has
    /// it, else English. Installs this object as the application's module.
    virtual bool InitInstance();
    virtual int ExitInstance() { return 0; }

    /// Appends the language commands the program has resources for, texts in the UI
    /// language: English when present, Polish always, Slovak when present.
    virtual void AppendLanguageMenu(QMenu* menu);

    /// The checkable action of language command 1, 2 or 3; nullptr for another id.
    QAction* LanguageAction(int command) const;
    /// Stores the command's language and tells the operator it applies after a
    /// restart; nothing when it is the stored one already.
    void OnLanguageCommand(int command);

    /// The language of a command id (1 English, 2 Polish, 3 Slovak), else 0.
    static int CommandLanguage(int command);
    /// The language id of a locale name ("pl-PL"), or nullopt for one the console
    /// does not know.
    static std::optional<int> LanguageOfLocale(const QString& name);

    // The machine-wide copy of the profile, read only.
    int GetMachineProfileInt(const QString& section, const QString& entry, int defaultValue) const;
    QString GetMachineProfileString(const QString& section, const QString& entry,
                                    const QString& defaultValue = {}) const;
    std::optional<QByteArray> GetMachineProfileBinary(const QString& section,
                                                      const QString& entry) const;
    /// The machine-wide entry "Languages"/"Manual<language>": the manual of the
    /// current language, or empty text.
    QString GetManualName() const;

    static constexpr const char* kLanguageSection = "Languages";
    static constexpr const char* kLanguageEntry = "Current";

protected:
    /// The user's UI languages, most preferred first.
    virtual QStringList SystemUiLanguages() const;

private:
    void UpdateLanguageChecks();

    std::array<QAction*, 3> languageActions_{};
};

/// A thread whose resource lookups use the language of the thread that started it.
/// The function gets the thread's stop token; the destructor asks it to stop and
/// joins it.
std::jthread BeginLangThread(std::function<void(std::stop_token)> function);

/// The base of a thread class that runs in its creator's language.
class CNoxWinThread {
public:
    CNoxWinThread() : language_(CNoxModule::ThreadLanguage()) {}
    virtual ~CNoxWinThread() = default;
    CNoxWinThread(const CNoxWinThread&) = delete;
    CNoxWinThread& operator=(const CNoxWinThread&) = delete;

    /// Starts Run on a new thread. Call once; the derived class's destructor must stop
    /// the thread (Stop) before its members go.
    void Start();
    /// Asks Run to end and waits for it.
    void Stop();
    int Language() const { return language_; }

protected:
    virtual void Run(std::stop_token stop) = 0;

private:
    int language_;
    std::jthread thread_;
};
