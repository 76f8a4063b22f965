// The application's document, main frame and view.
//
// Stand-in until the console's document is built: a document that carries out none of
// the list's commands and closes without asking, over local settings of its own.

#include "OrcaApp.h"

#include "frame/MainFrameDocument.h"
#include "frame/OrcaMainFrame.h"
#include "settings/ClientSettings.h"

#include "CommandTarget.h"

#include <QWidget>

namespace {

class StandInDocument : public CMainFrameDocument {
public:
    bool ExitApplication(bool) override {
        closing_ = true;
        return true;
    }
    void OnFunctionKey(int) override {}
    void ShowAllWindows(int) override {}
    CCommandTarget& Commands() override { return commands_; }
    CClientSettings& Settings() { return settings_; }

private:
    CClientSettings settings_;
    CCommandTarget commands_;
    bool closing_ = false;
};

}  // namespace

struct COrcaApp::Document {
    StandInDocument document;
    std::unique_ptr<COrcaMainFrame> frame;
};

void COrcaApp::DocumentDeleter::operator()(Document* document) const { delete document; }

bool COrcaApp::CreateDocument() {
    m_document.reset(new Document);
    m_document->frame = std::make_unique<COrcaMainFrame>(m_document->document, m_document->document.Settings());
    if (!m_document->frame->Create())
        return false;
    m_document->frame->setCentralWidget(new QWidget(m_document->frame.get()));
    m_frame = m_document->frame.get();
    return true;
}

void COrcaApp::DestroyDocument() {
    if (!m_document)
        return;
    m_document->frame.reset();
    m_document.reset();
}
