/*
 * Gives each administration page one background worker and a way for that worker to reach the UI
 * thread. A page enters itself under a number in a table; the worker carries only this number, and
 * Post queues a call that looks it up and runs only if the page is still there. Retire and the
 * destructor take the number out before they ask the worker to stop, so calls already queued are
 * dropped too. The shared running flag admits one worker at a time.
 */
#include "AdminPropertyPage.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <map>

#include "NoxModule.h"
#include "Prompt.h"

namespace orca::admin {

namespace {

constexpr int kListIconSize = CNoxPropertyDialog::kIconSize;


// Counts up from 1 and numbers are not handed out again, so a late call cannot land on a newer
// page.
std::atomic<std::uint64_t> nextHandle{1};

// The UI thread's only: pages register and unregister there, and posted calls look
// them up there.
std::map<std::uint64_t, CAdminPropertyPage*>& livePages() {
    static std::map<std::uint64_t, CAdminPropertyPage*> pages;
    return pages;
}

}  // namespace

CAdminPropertyPage::CAdminPropertyPage(CServerConnection& connection, int templateId, int iconId, int captionId)
    : CNoxPropertyPage(templateId, GetNoxModule().LoadLangIcon(iconId, kListIconSize, kListIconSize),
                       GetNoxModule().LoadLangString(captionId)),
      m_connection(connection), m_handle(nextHandle.fetch_add(1)) {
    livePages()[m_handle] = this;
}

CAdminPropertyPage::~CAdminPropertyPage() {
    livePages().erase(m_handle);
    // Every wait of a worker ends on the stop request, so the join is short; what the
    // worker posts afterwards finds no page.
    m_worker.request_stop();
}

void CAdminPropertyPage::Retire() {
    m_retired = true;
    // The destructor erases the handle again, which then does nothing.
    livePages().erase(m_handle);
    m_worker.request_stop();
}

bool CAdminPropertyPage::IsWorking() const { return m_running->load(); }

bool CAdminPropertyPage::StartWorker(std::function<void(std::uint64_t, std::stop_token)> work) {
    // m_retired comes first so that a call refused for it does not set the flag; the exchange
    // tests and claims the flag in one step.
    if (m_retired || m_running->exchange(true))
        return false;
    if (m_worker.joinable())
        m_worker.join();  // ended already: it cleared the flag as its last step
    m_worker = std::jthread([handle = m_handle, running = m_running, work = std::move(work)](std::stop_token stop) {
        work(handle, stop);
        running->store(false);
    });
    return true;
}

void CAdminPropertyPage::PostToDialog(PageMessage message, int wParam) { emit dialogMessage(message, wParam); }

bool CAdminPropertyPage::AskToLoseChanges(int textId) {
    Prompt::Message question;
    question.text = GetNoxModule().LoadLangString(textId);
    question.caption = GetNoxModule().LoadLangString(kLoseChangesCaption);
    question.icon = QMessageBox::Warning;
    question.buttons = QMessageBox::Yes | QMessageBox::No;
    return GetPrompt().ShowMessage(this, question) == QMessageBox::Yes;
}

void CAdminPropertyPage::Tell(int textId, QMessageBox::Icon icon, const QString& argument) {
    Prompt::Message message;
    message.text = GetNoxModule().LoadLangString(textId);
    // A null argument leaves the text as loaded; an empty one still fills its placeholder.
    if (!argument.isNull())
        message.text = message.text.arg(argument);
    message.caption = GetNoxModule().LoadLangString(kAppTitle);
    message.icon = icon;
    GetPrompt().ShowMessage(this, message);
}

void CAdminPropertyPage::Post(std::uint64_t handle, std::function<void(CAdminPropertyPage&)> call) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [handle, call = std::move(call)] {
            if (CAdminPropertyPage* page = Find(handle))
                call(*page);
        },
        Qt::QueuedConnection);
}

CAdminPropertyPage* CAdminPropertyPage::Find(std::uint64_t handle) {
    const auto it = livePages().find(handle);
    return it == livePages().end() ? nullptr : it->second;
}

}  // namespace orca::admin
