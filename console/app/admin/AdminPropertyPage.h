#pragma once
// The base of the administration dialog's pages: the connection they administer, the
// page's one worker thread, and the way back from it. A worker never touches its page:
// it posts calls by the page's handle, which the UI thread drops when the page is gone.

#include <QIcon>
#include <QMessageBox>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <thread>

#include "NoxPropertyDialog.h"

class CServerConnection;

namespace orca::admin {

/// What a page tells its dialog of its long-running work.
enum PageMessage : int {
    WM_PAGE_LOAD_BEGIN = 645,
    WM_PAGE_LOAD_END = 646,
    WM_PAGE_SAVE_BEGIN = 647,
    WM_PAGE_SAVE_END = 648,
    WM_PASSTHROUGH_STOPPED = 649,
    WM_PASSTHROUGH_STARTED = 650,
};

/// The waits of the administration pages and their dialog; tests shorten them.
struct AdminTimings {
    /// How long a page waits for one command's result.
    static inline std::atomic<int> commandWaitMs{30000};
    /// How long a save of a page that is not shown waits for the page whose Apply ran.
    static inline std::atomic<int> hiddenSavePauseMs{600};
    /// The dialog's keep-alive period.
    static inline std::atomic<int> watchPeriodMs{6000};
};

class CAdminPropertyPage : public CNoxPropertyPage {
    Q_OBJECT
public:
    /// `iconId` at 48 x 48 and the caption `captionId` from the string table.
    CAdminPropertyPage(CServerConnection& connection, int templateId, int iconId, int captionId);
    /// Stops the worker: its waits end at once and it posts nothing that arrives.
    ~CAdminPropertyPage() override;

    CServerConnection& Connection() const { return m_connection; }
    /// Unique in the process; what workers post by.
    std::uint64_t Handle() const { return m_handle; }
    bool IsActive() const { return m_active; }
    /// Whether the page's worker is still running.
    bool IsWorking() const;

    /// The caption of the Download question and of the pages' messages.
    static constexpr int kLoseChangesCaption = 147;
    static constexpr int kAppTitle = 128;

    void OnActivate() override { m_active = true; }
    void OnDeactivate() override { m_active = false; }

    /// Queues `call` on the UI thread, on the page with this handle if it still exists
    /// then. Safe from any thread.
    static void Post(std::uint64_t handle, std::function<void(CAdminPropertyPage&)> call);
    /// The page with this handle, or null; the UI thread's only.
    static CAdminPropertyPage* Find(std::uint64_t handle);

    /// The dialog is closing: nothing the worker posts reaches the page any more, and
    /// the worker's waits end.
    void Retire();
    bool IsRetired() const { return m_retired; }

signals:
    /// One of the PageMessage values for the dialog, with the page's flag.
    void dialogMessage(int message, int wParam);

protected:
    /// Runs `work` as the page's worker; false, and nothing started, while the last
    /// one still runs. The work gets the page's handle and a stop token that the
    /// page's destruction sets; it must not use the page itself.
    bool StartWorker(std::function<void(std::uint64_t handle, std::stop_token stop)> work);
    /// Tells the dialog (queued, as a posted message).
    void PostToDialog(PageMessage message, int wParam = 0);
    /// Download over edits: whether the administrator gives them up (question
    /// `textId` under caption 147, Yes or No).
    bool AskToLoseChanges(int textId);
    /// A message of the string table under the application's title.
    void Tell(int textId, QMessageBox::Icon icon, const QString& argument = {});

private:
    CServerConnection& m_connection;
    const std::uint64_t m_handle;
    bool m_active = false;
    bool m_retired = false;
    std::shared_ptr<std::atomic<bool>> m_running = std::make_shared<std::atomic<bool>>(false);
    std::jthread m_worker;
};

/// Whether the command completed within the pages' wait and the gateway acknowledged it.
template <class Result>
bool awaitCommand(const Result& result, std::stop_token stop) {
    return result.waitFor(std::chrono::milliseconds(AdminTimings::commandWaitMs.load()), stop) && !result.failed();
}

}  // namespace orca::admin
