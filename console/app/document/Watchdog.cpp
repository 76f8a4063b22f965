/*
 * A background thread waits one period, takes a snapshot of the connections, tests the connected
 * ones whose connect mode is not 0, and counts the round. The mutex covers the wait and the count
 * but not the walk, so Rounds() need not wait for a walk to end.
 */
#include "document/Watchdog.h"

#include "ServerConnection.h"
#include "document/DocumentTimings.h"

#include <chrono>

void CWatchdog::Start(Snapshot snapshot) {
    if (thread_.joinable()) return;
    thread_ = std::jthread([this, snapshot = std::move(snapshot)](std::stop_token stop) { run(stop, snapshot); });
}

void CWatchdog::Stop() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    thread_.join();
}

int CWatchdog::Rounds() const {
    std::lock_guard hold(mutex_);
    return rounds_;
}

void CWatchdog::run(std::stop_token stop, Snapshot snapshot) {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            const auto period = std::chrono::milliseconds(DocumentTimings::watchdogPeriodMs.load());
            // The predicate is constantly false, so only a timeout or a stop request ends the
            // wait.
            if (wake_.wait_for(lock, stop, period, [] { return false; }) || stop.stop_requested()) return;
        }
        // Plain links are tested by their panel, administrator links by their dialog.
        for (const auto& connection : snapshot()) {
            if (stop.stop_requested()) return;
            if (connection->getConnectMode() != 0 && connection->isConnected()) connection->testConnection();
        }
        std::lock_guard hold(mutex_);
        ++rounds_;
    }
}
