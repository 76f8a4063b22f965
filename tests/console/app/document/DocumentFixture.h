#pragma once
// The console's document as the program runs it, offscreen: its real view in a frame
// of the test's, the gateway emulator with an RTP side (ConnectionRig), data, config
// and home folders of the test's own, fake keyboards, test audio devices, a prompt that
// answers as the test says, and shortened waits.

#include "ConnectionTestSupport.h"
#include "ConsoleTestSupport.h"
#include "KeyboardFakes.h"
#include "Prompt.h"
#include "document/DocumentTimings.h"
#include "document/OrcaDoc.h"
#include "document/OrcaParentView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orca::test {

using namespace std::chrono_literals;

/// Answers every question of the console as the test scripted it, and keeps the
/// questions. Scripted answers are used up in order; then the defaults answer.
class TestPrompt : public orca::Prompt {
public:
    QMessageBox::StandardButton ShowMessage(QWidget*, const Message& message) override {
        messages.push_back(message);
        if (onMessage) onMessage(message);
        if (!messageAnswers.empty()) {
            const auto answer = messageAnswers.front();
            messageAnswers.pop_front();
            return answer;
        }
        return message.buttons.testFlag(QMessageBox::Yes) ? defaultYesNo : QMessageBox::Ok;
    }
    std::optional<QString> PickFolder(QWidget*, const QString&, int) override { return std::nullopt; }
    std::optional<PasswordAnswer> AskPassword(QWidget*) override {
        ++passwordQuestions;
        if (onPassword) onPassword();
        if (passwords.empty()) return std::nullopt;
        auto answer = passwords.front();
        passwords.pop_front();
        return answer;
    }
    std::optional<QString> PickSaveFile(QWidget*, const FileQuestion& question) override {
        fileQuestions.push_back(question);
        if (saveFiles.empty()) return std::nullopt;
        auto answer = saveFiles.front();
        saveFiles.pop_front();
        return answer;
    }
    std::optional<QString> PickOpenFile(QWidget*, const FileQuestion& question) override {
        fileQuestions.push_back(question);
        return std::nullopt;
    }
    bool AskTrustCertificate(QWidget*, const CertificateQuestion& question) override {
        certificates.push_back(question);
        if (onCertificate) onCertificate(question);
        return trust;
    }

    /// Whether the message texts so far include one with this caption.
    bool showed(const QString& caption) const {
        for (const Message& m : messages)
            if (m.caption == caption) return true;
        return false;
    }

    std::vector<Message> messages;
    std::deque<QMessageBox::StandardButton> messageAnswers;
    QMessageBox::StandardButton defaultYesNo = QMessageBox::Yes;
    std::function<void(const Message&)> onMessage;

    int passwordQuestions = 0;
    std::deque<std::optional<PasswordAnswer>> passwords;
    std::function<void()> onPassword;

    std::vector<FileQuestion> fileQuestions;
    std::deque<std::optional<QString>> saveFiles;

    std::vector<CertificateQuestion> certificates;
    bool trust = false;
    std::function<void(const CertificateQuestion&)> onCertificate;
};

/// The frame the document runs in, with the slots the document calls on the main frame.
class TestFrame : public QWidget {
    Q_OBJECT
public:
    int hiddenToTray = 0;
    int closedConfirmed = 0;
public slots:
    void HideToTray() { ++hiddenToTray; }
    void CloseConfirmed() {
        ++closedConfirmed;
        close();
    }
};

/// Runs the UI thread's events until `condition` holds or `bound` has passed.
inline bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = 15s) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > bound.count()) return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

/// Runs the UI thread's events for `span`.
inline void runEventsFor(std::chrono::milliseconds span) {
    waitUntil([] { return false; }, span);
}

/// An environment variable set for the fixture's life.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QString& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = std::string(old);
        ::setenv(name, value.toLocal8Bit().constData(), 1);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

/// The exit road's wait for each link in these tests.
inline constexpr int ShortExitLinkWaitMs = 5000;

/// The document's own periods, shortened for the test.
class ShortDocumentTimings {
public:
    ShortDocumentTimings() {
        save(DocumentTimings::watchdogPeriodMs, 300);
        save(DocumentTimings::exitLinkWaitMs, ShortExitLinkWaitMs);
        save(DocumentTimings::exitPollMs, 10);
        save(DocumentTimings::exitSettleMs, 20);
    }
    ~ShortDocumentTimings() {
        for (auto& [value, old] : saved_) value->store(old);
    }
    ShortDocumentTimings(const ShortDocumentTimings&) = delete;
    ShortDocumentTimings& operator=(const ShortDocumentTimings&) = delete;

private:
    void save(std::atomic<int>& value, int shorter) {
        saved_.emplace_back(&value, value.load());
        value.store(shorter);
    }
    std::vector<std::pair<std::atomic<int>*, int>> saved_;
};

/// What every process of these tests needs before GStreamer starts: the build's own
/// filter plugins and registry, scanned in process.
struct DocumentProcessSetUp {
    DocumentProcessSetUp() {
        ::setenv("NOX_PLUGIN_PATH", NOX_TEST_PLUGIN_DIR, 0);
        ::setenv("GST_REGISTRY", NOX_TEST_GST_REGISTRY, 0);
        ::setenv("GST_REGISTRY_FORK", "no", 0);
    }
};

/// The longest pause of a 20 ms timer on the UI thread while it runs: how long the
/// UI thread was kept from its events.
class UiGapMeter {
public:
    UiGapMeter() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            maxGap_ = std::max(maxGap_, clock_.restart());
        });
        clock_.start();
        timer_.start();
    }
    /// The longest gap so far, the one still open included.
    qint64 maxGapMs() const { return std::max(maxGap_, clock_.elapsed()); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 maxGap_ = 0;
};

/// The real document and view against the gateway emulator.
class DocumentFixture : private DocumentProcessSetUp {
public:
    struct Options {
        bool tls = false;
        /// The library's own user link set-up (RTP ports from 8000, real graphs); else
        /// the stand-in set-up of ConnectionRig, which the document's connections do not
        /// use: they always run the library's managers.
        bool librarySetUp = true;
    };

    DocumentFixture() : DocumentFixture(Options{}) {}
    explicit DocumentFixture(Options options)
        : home_(folder("home")),
          data_(folder("data")),
          config_(folder("config")),
          homeEnv_("HOME", home_),
          dataEnv_("XDG_DATA_HOME", data_),
          configEnv_("XDG_CONFIG_HOME", config_),
          rig(nox::test::ConnectionRig::Options{.tls = options.tls, .librarySetUp = options.librarySetUp}) {
        // The system's own renderer plays to ALSA's null device: no sound card needed.
        nox::AudioDevices devices = nox::audioDevices();
        devices.renderDevice = "null";
        nox::setAudioDevices(devices);
        orca::SetPrompt(&prompt);
        frame.resize(250, 400);
        makeDocument();
    }
    ~DocumentFixture() {
        doc.reset();
        delete view;
        orca::SetPrompt(nullptr);
    }
    DocumentFixture(const DocumentFixture&) = delete;
    DocumentFixture& operator=(const DocumentFixture&) = delete;

    /// The document and view of the next program run, over the same folders: the old
    /// ones go without their exit road.
    void restart(const QStringList& arguments = {QStringLiteral("orca-link")}) {
        doc.reset();
        delete view;
        makeDocument();
        start(arguments);
    }

    /// Starts the document as the application does (settings file, checks, start-up
    /// connects, watchdog).
    bool start(const QStringList& arguments = {QStringLiteral("orca-link")}) {
        const bool started = doc->OnNewDocument(&frame, view, arguments);
        frame.show();
        view->resize(frame.size());
        return started;
    }

    /// A server of the emulator with this login; the password stored as given.
    CServerSettings server(const QString& name, const std::string& login, const std::string& password) const {
        CServerSettings settings = rig.settingsFor(login, password);
        settings.Name = name;
        settings.Volume = 100;
        settings.RecordingsInactivityPeriod = 30;
        return settings;
    }

    std::shared_ptr<CServerConnection> addUser(const QString& name = QStringLiteral("North")) {
        return doc->AddServer(server(name, nox::test::UserLogin, nox::test::UserPassword), false);
    }

    /// A user's server, connected plainly through the list's command.
    std::shared_ptr<CServerConnection> connectedUser(const QString& name = QStringLiteral("North")) {
        auto connection = addUser(name);
        run(doc->FindServerItem(*connection), 1208);
        EXPECT_TRUE(waitConnected(*connection));
        return connection;
    }

    /// Selects the item and runs a command as the menu would.
    void run(int item, int command) {
        view->SetSelectedItem(item);
        doc->Commands().RunCommand(command);
    }

    int imageOf(const CServerConnection& connection) const {
        return view->GetItemImage(doc->FindServerItem(connection));
    }
    bool waitForImage(const CServerConnection& connection, int image, std::chrono::milliseconds bound = 15s) {
        return waitUntil([&] { return imageOf(connection) == image; }, bound);
    }
    bool waitConnected(const CServerConnection& connection, std::chrono::milliseconds bound = 15s) {
        return waitUntil([&] { return connection.isConnected(); }, bound);
    }

    QString dataFolder() const { return data_; }
    QString configFolder() const { return config_; }
    QString homeFolder() const { return home_; }

    std::vector<int> forcedExits;
    /// Whether Settings.xml was there when the program was to be ended.
    std::vector<bool> savedAtForcedExit;

private:
    void makeDocument() {
        doc = std::make_unique<COrcaDoc>(keyboards.hardware());
        doc->SetForcedExitHook([this](int code) {
            forcedExits.push_back(code);
            savedAtForcedExit.push_back(QFile::exists(orca::settings::settingsFilePath()));
        });
        view = new COrcaParentView(*doc, &frame);
    }

    QString folder(const char* name) const {
        const QString path = root_.filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        return path;
    }

    QTemporaryDir root_;
    QString home_;
    QString data_;
    QString config_;
    ScopedEnv homeEnv_;
    ScopedEnv dataEnv_;
    ScopedEnv configEnv_;

public:
    ShortDocumentTimings timings;
    nox::test::ConnectionRig rig;
    TestPrompt prompt;
    FakeKeyboards keyboards;
    TestFrame frame;
    std::unique_ptr<COrcaDoc> doc;
    COrcaParentView* view = nullptr;
};

}  // namespace orca::test
