/*
 * One worker thread runs queued closures one at a time in the order they arrived, so a slow
 * destructor does not hold up the thread that handed it over. The mutex guards both the queue and
 * the busy flag, and one condition variable signals new work to the worker and finished work to
 * Drain. Destruction drains the queue before the stop request.
 */
#include "document/ConnectionTeardown.h"

#include "ServerConnection.h"

CConnectionTeardown::CConnectionTeardown() : thread_([this](std::stop_token stop) { run(stop); }) {}

CConnectionTeardown::~CConnectionTeardown() {
    Drain();
    thread_.request_stop();
    thread_.join();
}

void CConnectionTeardown::Hand(std::shared_ptr<CServerConnection> connection) {
    if (!connection) return;
    Run([connection = std::move(connection)]() mutable { connection.reset(); });
}

void CConnectionTeardown::Run(std::function<void()> work) {
    if (!work) return;
    {
        std::lock_guard hold(mutex_);
        queue_.push_back(std::move(work));
    }
    changed_.notify_all();
}

void CConnectionTeardown::Drain() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

bool CConnectionTeardown::IsIdle() const {
    std::lock_guard hold(mutex_);
    return queue_.empty() && !busy_;
}

void CConnectionTeardown::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, stop, [this] { return !queue_.empty(); });
        if (queue_.empty()) return;  // stopped with nothing left
        std::function<void()> work = std::move(queue_.front());
        queue_.pop_front();
        // Set under the same lock as the pop, so Drain never sees an empty queue with this item
        // still running.
        busy_ = true;
        lock.unlock();
        try {
            work();
        } catch (...) {
            // One failed piece of teardown must not end the thread the others need.
        }
        work = nullptr;  // what it holds goes here too, off the UI thread
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}
