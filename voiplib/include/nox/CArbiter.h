#pragma once

// Chooses which of a group of links plays its received audio, and starts and
// pauses their receivers from a worker of its own.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "nox/Export.h"
#include "nox/PlaybackArbiter.h"

namespace nox {

class VoIPManager;

/// The arbiter's periods; tests shorten them.
struct ArbiterTiming {
    /// The worker's wait before each pass.
    std::chrono::milliseconds pass{50};
    /// How long the worker waits for one play thread before it goes on without it.
    std::chrono::milliseconds playAllowance{2500};
};

/// A decision is taken at once under the arbiter's lock and shows in the
/// managers' playback-requested flags; the worker then carries it out on one
/// short-lived play thread per start or pause, since a graph may take long.
/// Managers are borrowed and reached only through their lock-free readers and
/// writers, their muted list and their receiver forwarders, so the arbiter never
/// waits for a manager's state lock.
class NOX_EXPORT CArbiter final : public PlaybackArbiter {
public:
    static constexpr std::chrono::milliseconds kPassPeriod{50};
    static constexpr std::chrono::milliseconds kPlayAllowance{2500};
    /// Added to a manager's privileges level while its squelch is open for monitoring.
    static constexpr int kMonitoringPenalty = 1000;

    explicit CArbiter(ArbiterTiming timing = {kPassPeriod, kPlayAllowance});
    /// Stops the worker and waits for every play thread, also those that overran.
    ~CArbiter() override;
    CArbiter(const CArbiter&) = delete;
    CArbiter& operator=(const CArbiter&) = delete;

    /// Appends `manager` (duplicates are kept); null is ignored.
    void addManager(VoIPManager* manager);
    /// Removes every entry of `manager`, then returns once no play thread of it
    /// runs, so that the manager may go. Null is ignored.
    void deleteManager(VoIPManager* manager);

    /// (Refused, NoState) for an administrator's or unconnected manager, with no
    /// flag changed; else decides at once and (Done, NoState). With `wait`,
    /// returns once a pass of the worker begun after the request was carried
    /// out, or the worker went idle.
    ReturnValue requestPlayback(VoIPManager& manager, bool start, bool wait, bool force) override;
    /// Applies the muted list after the PTT user of `manager` changed.
    ReturnValue checkBannedList(VoIPManager& manager) override;

protected:
    // The rules, over the managers' own readers.
    static bool isManagerAllowed(const VoIPManager* manager);
    static bool isPttUserIdentified(const VoIPManager& manager);
    static bool isPttUserAllowed(const VoIPManager& manager);
    static int getPrivilegesLevel(const VoIPManager& manager);
    static bool isCandidate(const VoIPManager& manager);

    // The decisions; under the lock.
    VoIPManager* findPlayingManager() const;
    VoIPManager* findMostPrivilegedReceivingManager(VoIPManager& asking) const;
    VoIPManager* findAnotherReceivingManager(const VoIPManager& excluded) const;
    bool setReceivingManager(VoIPManager* chosen);
    void startPlayback(VoIPManager& manager, bool force);
    void stopPlayback(VoIPManager& manager, bool force);

private:
    struct PlayThread;

    void workerLoop(std::stop_token stop);
    /// Runs the play threads of one list, each waited for at most the allowance.
    void play(std::vector<std::unique_ptr<PlayThread>>& threads);
    /// Marks a play thread ended, for deleteManager and the worker.
    void finishPlay(PlayThread& thread);
    /// Joins the overrun play threads that have ended since.
    void reapOverrun();
    std::unique_ptr<PlayThread> makePlayThread(VoIPManager* manager);

    const ArbiterTiming timing_;

    // The list, the decisions and the hand-off to the worker.
    mutable std::mutex mutex_;
    std::condition_variable_any wake_;  ///< a request, or the destruction
    std::condition_variable idle_;      ///< a pass finished, or the worker went idle
    std::vector<VoIPManager*> managers_;
    int pending_ = 0;
    std::uint64_t passesBegun_ = 0;
    std::uint64_t passesDone_ = 0;
    std::uint64_t idles_ = 0;
    bool stopping_ = false;

    // Play threads that are running or overran, and their managers.
    std::mutex playMutex_;
    std::condition_variable playEnded_;
    std::list<std::unique_ptr<PlayThread>> overrun_;
    std::vector<VoIPManager*> playing_;  ///< one entry per play thread not yet ended

    std::jthread worker_;
};

}  // namespace nox
