#pragma once
// The administration dialog over a real connection, logged in as the administrator of
// the gateway emulator, with every wait shortened and every question answered by a
// script.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "ConnectionTestSupport.h"
#include "ConsoleTestSupport.h"
#include "NoxModule.h"
#include "Prompt.h"
#include "admin/AdminPropertyPage.h"
#include "admin/ServerPropertyDialog.h"

namespace orca::admin::test {

using namespace std::chrono_literals;

/// Answers each question with the next scripted button (Yes when none is left) and
/// keeps every message shown.
class ScriptedPrompt : public Prompt {
public:
    QMessageBox::StandardButton ShowMessage(QWidget*, const Message& message) override {
        shown.push_back(message);
        if (!(message.buttons & QMessageBox::Yes))
            return QMessageBox::Ok;
        if (answers.empty())
            return QMessageBox::Yes;
        const QMessageBox::StandardButton answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<QString> PickFolder(QWidget*, const QString&, int) override { return std::nullopt; }
    /// Answers with `openFile` (nullopt: cancelled) and keeps the question.
    std::optional<QString> PickOpenFile(QWidget*, const FileQuestion& question) override {
        openQuestions.push_back(question);
        return openFile;
    }

    /// The texts shown, in order.
    QStringList texts() const {
        QStringList all;
        for (const Message& m : shown) all << m.text;
        return all;
    }
    bool showed(int stringId) const { return texts().contains(GetNoxModule().LoadLangString(stringId)); }

    std::deque<QMessageBox::StandardButton> answers;
    std::vector<Message> shown;
    std::optional<QString> openFile;
    std::vector<FileQuestion> openQuestions;
};

/// Shortened waits of the pages and the dialog, put back afterwards.
class ShortAdminWaits {
public:
    ShortAdminWaits() {
        AdminTimings::commandWaitMs.store(5000);
        AdminTimings::hiddenSavePauseMs.store(100);
        AdminTimings::watchPeriodMs.store(150);
    }
    ~ShortAdminWaits() {
        AdminTimings::commandWaitMs.store(saved_[0]);
        AdminTimings::hiddenSavePauseMs.store(saved_[1]);
        AdminTimings::watchPeriodMs.store(saved_[2]);
    }
    ShortAdminWaits(const ShortAdminWaits&) = delete;
    ShortAdminWaits& operator=(const ShortAdminWaits&) = delete;

private:
    int saved_[3] = {AdminTimings::commandWaitMs.load(), AdminTimings::hiddenSavePauseMs.load(),
                     AdminTimings::watchPeriodMs.load()};
};

/// A 20 ms UI timer from construction on, and the longest gap between its ticks: what
/// the operator sees of a UI thread that waits.
class UiTimerGaps {
public:
    static constexpr int kPeriodMs = 20;
    UiTimerGaps() {
        timer_.setInterval(kPeriodMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, clock_.elapsed() - last_);
            last_ = clock_.elapsed();
        });
        clock_.start();
        timer_.start();
    }
    /// Stops counting; the longest gap so far.
    qint64 stop() {
        timer_.stop();
        return longest_;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

/// Runs the event loop until `condition` holds or `bound` has passed.
inline bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = 10s) {
    return QTest::qWaitFor(condition, int(bound.count()));
}

class AdminDialogFixture : public testing::Test {
protected:
    void SetUp() override {
        CNoxModule::SetUiLanguage(1033);
        SetPrompt(&prompt);
        rig = std::make_unique<nox::test::ConnectionRig>();
        configureGateway(rig->emulator());
        rig->loginAdministrator();
        ASSERT_TRUE(rig->connection().isConnected());
    }
    void TearDown() override {
        dialog.reset();
        rig.reset();
        SetPrompt(nullptr);
        CNoxModule::SetUiLanguage(1033);
    }
    /// What a test's gateway holds before the login.
    virtual void configureGateway(nox::gateway::GatewayEmulator&) {}

    CServerPropertyDialog& open() {
        dialog = std::make_unique<CServerPropertyDialog>(rig->connection());
        dialog->SetFunctionKeyHandler([this](int key) { functionKeys.push_back(key); });
        EXPECT_TRUE(dialog->Create());
        // Typing and leaving a field need the focus, which only an active window gives.
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return *dialog;
    }
    template <class T = QWidget>
    T* control(int pageId, int id) const {
        return qobject_cast<T*>(dialog->Page(pageId)->GetDlgItem(id));
    }
    void click(int pageId, int id) { control<QAbstractButton>(pageId, id)->click(); }
    bool enabled(int id) const { return dialog->GetDlgItem(id)->isEnabled(); }
    /// Waits until the page's worker has ended and its last post has arrived.
    bool settled(int pageId) {
        auto* page = qobject_cast<CAdminPropertyPage*>(dialog->Page(pageId));
        const bool ended = waitUntil([page] { return !page->IsWorking(); });
        // The worker posted its end before it ended; the end then unlocks the dialog.
        for (int round = 0; round < 3; ++round) QCoreApplication::sendPostedEvents();
        return ended && waitUntil([this] { return enabled(CNoxPropertyDialog::kIdOkButton); });
    }
    /// The link went down and the emulator saw the console leave.
    bool waitForDisconnect() {
        return waitUntil([this] { return !rig->connection().isConnected() && !rig->emulator().connected(); });
    }
    /// Closes the dialog (which logs off) and logs in again.
    void reopen() {
        dialog.reset();
        ASSERT_TRUE(waitForDisconnect());
        rig->connection().connect();
        rig->drain();
        ASSERT_TRUE(rig->connection().isConnected());
        open();
    }
    void grabAs(const QString& name) {
        QCoreApplication::processEvents();
        orca::test::keepGrab(orca::test::grab(*dialog), name);
    }

    ShortAdminWaits waits;
    ScriptedPrompt prompt;
    std::unique_ptr<nox::test::ConnectionRig> rig;
    std::unique_ptr<CServerPropertyDialog> dialog;
    std::vector<int> functionKeys;
};

}  // namespace orca::admin::test
