// The application's document, main frame and view.

#include "OrcaApp.h"

#include "document/OrcaDoc.h"
#include "document/OrcaParentView.h"
#include "frame/OrcaMainFrame.h"
#include "keyboard/KeyboardTesterDialog.h"

struct COrcaApp::DocumentParts {
    std::unique_ptr<COrcaDoc> document;
    std::unique_ptr<COrcaMainFrame> frame;
};

void COrcaApp::DocumentDeleter::operator()(DocumentParts* parts) const { delete parts; }

bool COrcaApp::CreateDocument() {
    m_document.reset(new DocumentParts);
    m_document->document = std::make_unique<COrcaDoc>();
    COrcaDoc& doc = *m_document->document;
    m_document->frame = std::make_unique<COrcaMainFrame>(doc, doc.ClientSettings());
    COrcaMainFrame& frame = *m_document->frame;
    if (!frame.Create())
        return false;
    auto* view = new COrcaParentView(doc, &frame);
    frame.setCentralWidget(view);
    m_frame = &frame;
    FrameMade();
    // A link that stays up after the exit road's wait: the settings are saved by then.
    doc.SetForcedExitHook([this, &doc](int code) {
        if (m_frame)
            m_frame->RemoveTrayIcon();
        doc.ClientSettings().getUsbKeyboard().close();
        ForcedExit(code);
    });
    return doc.OnNewDocument(&frame, view, m_arguments);
}

COrcaDoc* COrcaApp::Document() const { return m_document ? m_document->document.get() : nullptr; }

void COrcaApp::DestroyDocument() {
    if (!m_document)
        return;
    // The keyboard tester uses the document's settings; the document takes its panels
    // (children of the view) down itself, so it goes before the frame and its view.
    delete CKeyboardTesterDialog::Current();
    m_document->document.reset();
    m_document->frame.reset();
    m_document.reset();
}
