#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

class CServerConnection;

/// Destroys removed connections away from the UI thread: a connection's destructor
/// logs off and joins its worker, which may wait on a silent gateway.
class CConnectionTeardown {
public:
    CConnectionTeardown();
    /// Finishes what was handed over.
    ~CConnectionTeardown();
    CConnectionTeardown(const CConnectionTeardown&) = delete;
    CConnectionTeardown& operator=(const CConnectionTeardown&) = delete;

    /// Takes the caller's reference; the connection goes once every other holder let go.
    void Hand(std::shared_ptr<CServerConnection> connection);
    /// Runs `work` on the teardown thread, in turn with the connections handed over:
    /// link work that may wait on a request in hand (the administration dialog's log-off).
    void Run(std::function<void()> work);
    /// Waits until everything handed over so far has been let go of.
    void Drain();
    /// Whether nothing handed over is still waiting or in hand.
    bool IsIdle() const;

private:
    void run(std::stop_token stop);

    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<std::function<void()>> queue_;
    bool busy_ = false;
    std::jthread thread_;  // last: starts once everything above exists
};
