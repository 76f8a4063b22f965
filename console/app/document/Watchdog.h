#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

class CServerConnection;

/// Tests, every DocumentTimings::watchdogPeriodMs, the links that no window keeps an
/// eye on: the relay and record links. Each round walks a snapshot of the connections,
/// which keeps them alive for the round; it only queues commands.
class CWatchdog {
public:
    using Snapshot = std::function<std::vector<std::shared_ptr<CServerConnection>>()>;

    CWatchdog() = default;
    ~CWatchdog() { Stop(); }
    CWatchdog(const CWatchdog&) = delete;
    CWatchdog& operator=(const CWatchdog&) = delete;

    /// Starts the rounds (the first after one period); a second start does nothing.
    void Start(Snapshot snapshot);
    /// Ends the rounds and waits for the thread: a round only queues commands, so this
    /// returns within one walk of the connections.
    void Stop();
    bool IsRunning() const { return thread_.joinable(); }
    /// Rounds completed since the start.
    int Rounds() const;

private:
    void run(std::stop_token stop, Snapshot snapshot);

    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    int rounds_ = 0;
    std::jthread thread_;
};
