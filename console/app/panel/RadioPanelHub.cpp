#include "panel/RadioPanelHub.h"

#include <QCoreApplication>
#include <QObject>

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace orca::panel {

namespace {

/// How long the program's end waits for closing work still running.
constexpr std::chrono::seconds kClosingsAtExit{10};

}  // namespace

CRadioPanelHub& CRadioPanelHub::instance() {
    // Never destroyed: the link's threads may still post while the program ends.
    static CRadioPanelHub* const hub = [] {
        auto* made = new CRadioPanelHub;
        // The closing threads are the hub's: the program's end joins them, waiting a
        // bounded time for work still running, rather than leave them to the system.
        std::atexit([] { instance().waitForClosings(kClosingsAtExit); });
        return made;
    }();
    return *hub;
}

PanelKey CRadioPanelHub::newKey(std::uint64_t connectionId) {
    std::lock_guard hold(mutex_);
    return {connectionId, nextPanel_++};
}

void CRadioPanelHub::attach(const PanelKey& key, CDefaultRadioPanelDialog* panel) {
    std::lock_guard hold(mutex_);
    if (dispatcher_ == nullptr && QCoreApplication::instance() != nullptr) {
        // Lives on the UI thread with the application; the queued calls run on it.
        dispatcher_ = new QObject(QCoreApplication::instance());
        QObject::connect(dispatcher_, &QObject::destroyed, [this] {
            std::lock_guard again(mutex_);
            dispatcher_ = nullptr;
        });
    }
    panels_[key.panel] = {key.connection, panel};
}

void CRadioPanelHub::detach(const PanelKey& key) {
    std::lock_guard hold(mutex_);
    panels_.erase(key.panel);
}

CDefaultRadioPanelDialog* CRadioPanelHub::find(const PanelKey& key) const {
    std::lock_guard hold(mutex_);
    const auto found = panels_.find(key.panel);
    return found != panels_.end() && found->second.first == key.connection ? found->second.second : nullptr;
}

bool CRadioPanelHub::attached(const PanelKey& key) const { return find(key) != nullptr; }

bool CRadioPanelHub::post(const PanelKey& key, PanelCall call) {
    std::lock_guard hold(mutex_);
    const auto found = panels_.find(key.panel);
    if (dispatcher_ == nullptr || found == panels_.end() || found->second.first != key.connection) {
        return false;
    }
    ++posted_;
    QMetaObject::invokeMethod(
        dispatcher_,
        [this, key, call = std::move(call)] {
            if (CDefaultRadioPanelDialog* panel = find(key)) {
                call(*panel);
            }
        },
        Qt::QueuedConnection);
    return true;
}

std::uint64_t CRadioPanelHub::postCount() const {
    std::lock_guard hold(mutex_);
    return posted_;
}

void CRadioPanelHub::adoptClosing(std::function<void()> work) {
    auto done = std::make_shared<bool>(false);
    std::lock_guard hold(mutex_);
    // Threads that have ended are joined here at once.
    std::erase_if(closings_, [](const Closing& c) { return *c.done; });
    closings_.push_back({std::jthread([this, done, work = std::move(work)]() mutable {
                             try {
                                 // What the work holds (a connection, perhaps its last
                                 // owner) goes here, before the hub's lock is taken.
                                 std::function<void()> task = std::move(work);
                                 task();
                             } catch (...) {
                             }
                             std::lock_guard ended(mutex_);
                             *done = true;
                             closingEnded_.notify_all();
                         }),
                         done});
}

bool CRadioPanelHub::waitForClosings(std::chrono::milliseconds bound) {
    std::vector<Closing> ended;
    bool all = false;
    {
        std::unique_lock hold(mutex_);
        all = closingEnded_.wait_for(hold, bound, [this] {
            return std::all_of(closings_.begin(), closings_.end(), [](const Closing& c) { return *c.done; });
        });
        // Those that have ended are joined even when others are still running, so
        // that no ended thread waits for a later call to be joined.
        const auto running = std::partition(closings_.begin(), closings_.end(),
                                            [](const Closing& c) { return !*c.done; });
        ended.assign(std::make_move_iterator(running), std::make_move_iterator(closings_.end()));
        closings_.erase(running, closings_.end());
    }
    return all;  // `ended` joins threads that have nothing left to do
}

}  // namespace orca::panel
