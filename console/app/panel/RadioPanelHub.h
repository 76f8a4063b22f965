#pragma once
// The one object that outlives every radio panel. The link's callbacks and the
// panels' own threads reach a panel only through it, by the panel's key: a call is
// queued to the UI thread and runs there only when the panel still exists then, so a
// callback that is still in flight when its panel goes can never reach a freed one.
// It also owns the closing threads, which may outlive their panels.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CDefaultRadioPanelDialog;
class QObject;

namespace orca::panel {

/// Which panel: its connection and the panel's own number, so that the listeners of
/// a closed panel do not reach a later panel of the same connection.
struct PanelKey {
    std::uint64_t connection = 0;
    std::uint64_t panel = 0;
    bool operator==(const PanelKey&) const = default;
};

class CRadioPanelHub {
public:
    using PanelCall = std::function<void(CDefaultRadioPanelDialog&)>;

    /// The process's hub; it is never destroyed, so any thread may call it to the end.
    static CRadioPanelHub& instance();

    /// A key for a new panel of that connection.
    PanelKey newKey(std::uint64_t connectionId);

    // On the UI thread.
    void attach(const PanelKey& key, CDefaultRadioPanelDialog* panel);
    void detach(const PanelKey& key);
    /// The panel of that key now; null when it is gone.
    CDefaultRadioPanelDialog* find(const PanelKey& key) const;

    // Any thread.
    /// Whether the panel's window exists now.
    bool attached(const PanelKey& key) const;
    /// Queues `call` for the UI thread, never waiting; it is dropped when the panel is
    /// gone by the time it would run. False, with nothing queued, when the panel is
    /// gone already.
    bool post(const PanelKey& key, PanelCall call);
    /// How many calls were queued so far.
    std::uint64_t postCount() const;

    /// Takes a closing thread; it runs on its own and signals `done` last.
    void adoptClosing(std::function<void()> work);
    /// Waits until every closing thread has ended; false when `bound` ran out first.
    bool waitForClosings(std::chrono::milliseconds bound);

private:
    CRadioPanelHub() = default;
    struct Closing {
        std::jthread thread;
        std::shared_ptr<bool> done;
    };

    mutable std::mutex mutex_;  // a leaf: nothing else is taken under it
    std::condition_variable closingEnded_;
    std::map<std::uint64_t, std::pair<std::uint64_t, CDefaultRadioPanelDialog*>> panels_;
    QObject* dispatcher_ = nullptr;
    std::uint64_t nextPanel_ = 1;
    std::uint64_t posted_ = 0;
    std::vector<Closing> closings_;
};

}  // namespace orca::panel
