// The program's own pieces: the library's messages shown on the UI thread, the audio
// devices from the environment, the end of the session by a signal, and the real
// orca-link process: one console per user, a dead console's lock, SIGTERM.

#include "program/AudioEnvironment.h"
#include "program/ConsoleMessageSink.h"
#include "program/SessionEnd.h"

#include "Prompt.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;
// Calls the message sink, the audio variables and the signal handling directly, then runs
// orca-link as a child process for what only separate processes can show. The child tests follow
// the lock file: the pid in it tells which console holds the user folders and that its start has
// got far enough to be signalled. Waits go through QTest::qWaitFor, which runs the event loop that
// posted messages and signal notices need. This bound is a limit and not a delay, as a wait ends
// once its condition holds.
constexpr int kWaitMs = 20000;

// Answers at once in place of a dialog, and keeps each message with the thread that showed it.
class RecordingPrompt : public orca::Prompt {
public:
    QMessageBox::StandardButton ShowMessage(QWidget*, const Message& message) override {
        shownOn = QThread::currentThread();
        messages.push_back(message);
        return QMessageBox::Ok;
    }
    std::optional<QString> PickFolder(QWidget*, const QString&, int) override { return std::nullopt; }

    QThread* shownOn = nullptr;
    std::vector<Message> messages;
};

TEST(ConsoleMessageSink, ShowsTheLibrarysMessageOnTheUiThreadOnTop) {
    RecordingPrompt prompt;
    // The prompt is set for the whole program and lives on this test's stack, so it is taken out
    // again before the test ends.
    orca::SetPrompt(&prompt);
    orca::app::ConsoleMessageSink sink;
    std::thread link([&] {
        nox::LibraryMessage message;
        message.caption = "Błąd logowania";
        message.text = "Nieprawidłowe hasło.";
        sink.showMessage(message);
    });
    // After the join showMessage() has returned, while this thread has not yet run its event loop;
    // a message already in the list could only have been shown on the other thread.
    link.join();
    EXPECT_TRUE(prompt.messages.empty());  // posted, not shown on the link's thread
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompt.messages.empty(); }, kWaitMs));
    orca::SetPrompt(nullptr);
    EXPECT_EQ(prompt.shownOn, QThread::currentThread());
    // The accented letters check that the library's UTF-8 text survives the conversion to QString.
    EXPECT_EQ(prompt.messages[0].caption, QStringLiteral("Błąd logowania"));
    EXPECT_EQ(prompt.messages[0].text, QStringLiteral("Nieprawidłowe hasło."));
    EXPECT_EQ(prompt.messages[0].buttons, QMessageBox::Ok);
    EXPECT_TRUE(prompt.messages[0].topmost);
}

struct EnvironmentCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> variables;
    nox::AudioDevices expected;
};

class AudioEnvironment : public testing::TestWithParam<EnvironmentCase> {};

TEST_P(AudioEnvironment, SetVariablesReplaceTheDefaults) {
    // This environment starts empty and is not the process's own, so audio variables set on the
    // machine cannot change the result.
    QProcessEnvironment environment;
    for (const auto& [name, value] : GetParam().variables) environment.insert(name, value);
    EXPECT_EQ(orca::app::audioDevicesFromEnvironment(environment), GetParam().expected);
}

// All three parameters are strings, so a swapped pair still compiles: the order is sink, render
// device, capture.
nox::AudioDevices devices(std::string sink, std::string render, std::string capture) {
    nox::AudioDevices d;
    d.sinkDescription = std::move(sink);
    d.renderDevice = std::move(render);
    d.captureDescription = std::move(capture);
    return d;
}

// An empty value and one of a single space both count as not set, so the last case expects the
// same devices as the first.
INSTANTIATE_TEST_SUITE_P(
    Variables, AudioEnvironment,
    testing::Values(EnvironmentCase{"none", {}, devices("autoaudiosink", "default", "alsasrc")},
                    EnvironmentCase{"all",
                                    {{"ORCA_AUDIO_SINK", "fakesink sync=true"},
                                     {"ORCA_AUDIO_CAPTURE", "audiotestsrc is-live=true wave=silence"},
                                     {"ORCA_AUDIO_RENDER_DEVICE", "null"}},
                                    devices("fakesink sync=true", "null", "audiotestsrc is-live=true wave=silence")},
                    EnvironmentCase{"empty_keeps_default", {{"ORCA_AUDIO_SINK", ""}, {"ORCA_AUDIO_RENDER_DEVICE", " "}},
                                    devices("autoaudiosink", "default", "alsasrc")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SessionEnd, EachSignalBecomesOneNoticeOnTheUiThread) {
    orca::app::SessionEnd end;
    ASSERT_TRUE(end.IsActive());
    {
        // Refused while the first object holds the signals. It is destroyed before any signal is
        // sent, so the loop below also shows that its end leaves the first one working.
        orca::app::SessionEnd second;  // the signals are taken once
        EXPECT_FALSE(second.IsActive());
    }
    QSignalSpy ending(&end, &orca::app::SessionEnd::Ending);
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        const int before = ending.count();
        // Sent to the test's own process: unhandled, each of these signals would end it.
        ASSERT_EQ(::kill(::getpid(), signal), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return ending.count() > before; }, kWaitMs)) << signal;
    }
}

// The real program, each in the same temporary user folders.
class ProgramProcess : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }
    // Runs before the members are destroyed, so no child still writes to the temporary folders
    // when they are removed, even after a failed assertion.
    void TearDown() override {
        for (auto& p : processes)
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(kWaitMs);
            }
    }
    QProcess& start(const std::vector<std::pair<QString, QString>>& extra = {}) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ORCA_AUDIO_SINK", "fakesink");
        env.insert("ORCA_AUDIO_CAPTURE", "audiotestsrc is-live=true wave=silence");
        env.insert("NOX_PLUGIN_PATH", QStringLiteral(NOX_TEST_PLUGIN_DIR));
        // Inserted last, so a caller's value replaces the one set above, such as an empty
        // NOX_PLUGIN_PATH.
        for (const auto& [name, value] : extra) env.insert(name, value);
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(ORCA_LINK_PROGRAM), {});
        // This tells only that the process exists. Callers wait for its pid in the lock file
        // before they rely on it.
        EXPECT_TRUE(process->waitForStarted(kWaitMs));
        // The vector holds pointers, so the reference returned for a first process stays valid
        // when a second one is added.
        processes.push_back(std::move(process));
        return *processes.back();
    }
    QString lockFile() const { return home.filePath("data/NOX Orca Link/orca-link.lock"); }
    // The pid the lock names, 0 while there is none.
    qint64 lockHolder() const {
        QFile f(lockFile());
        // The pid is the file's first line; an empty file or text that is no number also gives 0.
        if (!f.open(QIODevice::ReadOnly)) return 0;
        return f.readLine().trimmed().toLongLong();
    }
    // The state is asked first because waitForFinished() returns false for a process that has
    // already ended.
    static bool ended(QProcess& p) { return p.state() == QProcess::NotRunning || p.waitForFinished(kWaitMs); }

    QTemporaryDir home;
    std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(ProgramProcess, OfTwoStartedAtOnceOneRunsAndTheOtherEndsAtOnce) {
    QProcess& a = start();
    QProcess& b = start();
    // Either process may win, so the test accepts both and sorts out below which is the runner.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lockHolder() == a.processId() || lockHolder() == b.processId(); }, kWaitMs));
    QProcess& runner = lockHolder() == a.processId() ? a : b;
    QProcess& refused = &runner == &a ? b : a;
    ASSERT_TRUE(ended(refused));
    EXPECT_EQ(refused.exitStatus(), QProcess::NormalExit);
    // Being refused is an ordinary end with code 0, not an error.
    EXPECT_EQ(refused.exitCode(), 0);
    EXPECT_EQ(runner.state(), QProcess::Running);

    // SIGTERM closes it without a question: it saves its settings, ends by itself, and
    // lets the lock go.
    const QString settings = home.filePath("data/NOX Orca Link/Settings.xml");
    // Removed so that only a save made after the signal can bring it back. It may not exist yet,
    // so the result is not checked.
    QFile::remove(settings);
    runner.terminate();
    ASSERT_TRUE(ended(runner));
    // A process that the signal itself had ended would report CrashExit.
    EXPECT_EQ(runner.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(runner.exitCode(), 0);
    EXPECT_TRUE(QFile::exists(settings));
    EXPECT_FALSE(QFile::exists(lockFile()));
}

TEST_F(ProgramProcess, SigtermDuringAStartUpMessageStillEndsTheProgram) {
    // Without the filters the start shows the media check's message, which nobody answers.
    QProcess& console = start({{"NOX_PLUGIN_PATH", ""}, {"GST_REGISTRY", home.filePath("registry.bin")}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return lockHolder() == console.processId(); }, kWaitMs));
    console.terminate();
    ASSERT_TRUE(ended(console));
    EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(QFile::exists(home.filePath("data/NOX Orca Link/Settings.xml")));
}

TEST_F(ProgramProcess, AKilledConsoleDoesNotBlockTheNextStart) {
    QProcess& first = start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lockHolder() == first.processId(); }, kWaitMs));
    // SIGKILL cannot be caught, so the console has no chance to remove its lock.
    first.kill();
    ASSERT_TRUE(ended(first));
    ASSERT_TRUE(QFile::exists(lockFile()));  // left behind
    QProcess& next = start();
    // The file left behind still names the first pid, so its existence proves nothing; the new pid
    // shows that the lock was taken over.
    EXPECT_TRUE(QTest::qWaitFor([&] { return lockHolder() == next.processId(); }, kWaitMs));
    EXPECT_EQ(next.state(), QProcess::Running);
    next.terminate();
    EXPECT_TRUE(ended(next));
}

}  // namespace
