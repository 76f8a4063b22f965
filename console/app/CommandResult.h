#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <utility>
#include <variant>

/// The outcome of a queued command that has a result, shared by the command and its
/// caller: the caller may stop waiting at any time and the command still completes into
/// storage that lives as long as either holds it. Completes exactly once; a command that
/// never runs (dropped, skipped, refused at queueing, or thrown out of) completes with
/// failure and default data.
template <class Data = std::monostate>
class CommandResult {
public:
    /// Waits up to `bound`; whether the command has completed.
    bool waitFor(std::chrono::milliseconds bound) const {
        std::unique_lock lock(mutex_);
        return completed_.wait_for(lock, bound, [this] { return done_; });
    }
    /// Waits up to `bound`, and no longer once `stop` is requested (a waiter whose owner
    /// is going away leaves at once); whether the command has completed.
    bool waitFor(std::chrono::milliseconds bound, std::stop_token stop) const {
        std::unique_lock lock(mutex_);
        completed_.wait_for(lock, stop, bound, [this] { return done_; });
        return done_;
    }
    /// Waits without limit (the serial mode's caller does).
    void wait() const {
        std::unique_lock lock(mutex_);
        completed_.wait(lock, [this] { return done_; });
    }
    bool isComplete() const {
        std::lock_guard hold(mutex_);
        return done_;
    }
    /// True unless the gateway acknowledged the request (also while not complete).
    bool failed() const {
        std::lock_guard hold(mutex_);
        return failed_;
    }
    Data data() const {
        std::lock_guard hold(mutex_);
        return data_;
    }

    /// The first completion wins; later ones are ignored.
    void complete(bool failed, Data data = {}) {
        {
            std::lock_guard hold(mutex_);
            if (done_) {
                return;
            }
            done_ = true;
            failed_ = failed;
            data_ = std::move(data);
        }
        completed_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable_any completed_;
    bool done_ = false;
    bool failed_ = true;
    Data data_{};
};
