#include "OrcaApp.h"

#include "SessionEnd.h"
#include "SingleInstance.h"
#include "frame/OrcaMainFrame.h"
#include "settings/SettingsFile.h"

#include "nox/MessageLanguage.h"

#include <QApplication>
#include <QDialog>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {
COrcaApp* g_app = nullptr;
}

COrcaApp& GetOrcaApp() { return *g_app; }

COrcaApp::COrcaApp(QStringList arguments, QString resourceRoot, QObject* parent)
    : CNoxWinApp(std::move(resourceRoot), parent), m_arguments(std::move(arguments)) {
    g_app = this;
}

COrcaApp::~COrcaApp() {
    ExitInstance();
    if (g_app == this)
        g_app = nullptr;
}

bool COrcaApp::InitInstance() {
    // The end of the session runs the whole close road before the handler returns, so
    // the settings are saved whatever comes next. Taken before anything else: a signal
    // during the start is served once the event loop runs.
    m_sessionEnd = std::make_unique<orca::app::SessionEnd>();
    connect(m_sessionEnd.get(), &orca::app::SessionEnd::Ending, this, &COrcaApp::EndSession);
    // A second console ends here, before any window, sound or message.
    m_instance = std::make_unique<orca::app::SingleInstance>(orca::settings::settingsFolder());
    if (!m_instance->IsFirst())
        return false;
    if (!CNoxWinApp::InitInstance())
        return false;
    nox::setMessageLanguage(static_cast<std::uint16_t>(UiLanguage()));
    nox::setMessageSink(&m_messages);
    m_messagesInstalled = true;
    // The window hides into the tray and the panels come and go: only the close road
    // ends the program.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        app->setQuitOnLastWindowClosed(false);
    if (!CreateDocument())
        return false;
    // A start-up check answered with Yes, or the session's end, closed it already.
    if (!m_frameClosed)
        m_frame->show();
    return true;
}

void COrcaApp::FrameMade() {
    connect(m_frame, &COrcaMainFrame::Closed, this, [this] {
        m_frameClosed = true;
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    });
}

void COrcaApp::EndSession() {
    if (m_frame && !m_frameClosed)
        m_frame->CloseConfirmed();
    // A question open when the session ends (a start-up check's message, the exit
    // question) would hold its modal loop, and the program, until answered.
    constexpr int kMostQuestions = 16;
    for (int i = 0; i < kMostQuestions; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
}

int COrcaApp::ExitInstance() {
    m_sessionEnd.reset();
    DestroyDocument();
    if (m_messagesInstalled) {
        nox::setMessageSink(nullptr);
        m_messagesInstalled = false;
    }
    m_instance.reset();
    // The windows' loaders fall back to the embedded resources once this object goes.
    if (&GetNoxModule() == this)
        SetNoxModule(nullptr);
    return CNoxWinApp::ExitInstance();
}

int COrcaApp::Run() {
    if (!InitInstance()) {
        ExitInstance();
        return 0;
    }
    QCoreApplication::exec();
    return ExitInstance();
}

void COrcaApp::ForcedExit(int code) {
    if (m_frame)
        m_frame->RemoveTrayIcon();
    std::fflush(nullptr);
    ::_exit(code);
}
