#pragma once
// The console program's one application object: one console per user, the UI
// language for the windows and the library's messages, the document with its main
// window and server list, and the end of the session.

#include "ConsoleMessageSink.h"

#include "NoxWinApp.h"

#include <QPointer>
#include <QStringList>

#include <memory>

#include "frame/OrcaMainFrame.h"

class COrcaDoc;

namespace orca::app {
class SessionEnd;
class SingleInstance;
}  // namespace orca::app

class COrcaApp : public CNoxWinApp {
    Q_OBJECT
public:
    /// Made after the QApplication; `arguments` is the command line, program first.
    explicit COrcaApp(QStringList arguments, QString resourceRoot = QStringLiteral(":/res"),
                      QObject* parent = nullptr);
    ~COrcaApp() override;

    /// True when the console is up; false to end at once (another console runs, or the
    /// main window could not be made).
    bool InitInstance() override;
    /// Takes the windows and the document down; the process's exit code.
    int ExitInstance() override;
    /// InitInstance, the event loop until the main window has closed, ExitInstance. A
    /// refused start is exit code 0.
    int Run();

    COrcaMainFrame* MainFrame() const { return m_frame; }
    /// The document, while the application is up.
    COrcaDoc* Document() const;
    const QStringList& Arguments() const { return m_arguments; }

    /// Ends the process at once with `code` when a link does not go down at exit: the
    /// settings are saved by then; the tray icon and the USB keyboard go first.
    [[noreturn]] void ForcedExit(int code);

private:
    // The document, its frame and view: made and taken down by the document's own unit.
    struct DocumentParts;
    struct DocumentDeleter {
        void operator()(DocumentParts* parts) const;
    };
    bool CreateDocument();
    void DestroyDocument();
    /// Ties the new frame's close to the end of the program (before the document starts,
    /// which may already close it).
    void FrameMade();
    /// The session ends: the close road without asking, then every question still open
    /// is dismissed, so that no modal loop holds the program.
    void EndSession();

    QStringList m_arguments;
    std::unique_ptr<orca::app::SingleInstance> m_instance;
    orca::app::ConsoleMessageSink m_messages;
    std::unique_ptr<DocumentParts, DocumentDeleter> m_document;
    QPointer<COrcaMainFrame> m_frame;
    std::unique_ptr<orca::app::SessionEnd> m_sessionEnd;
    bool m_messagesInstalled = false;
    bool m_frameClosed = false;
};

/// The application object; only while one exists.
COrcaApp& GetOrcaApp();
