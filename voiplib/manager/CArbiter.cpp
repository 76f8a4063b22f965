/*
 * Decides which of several links may play its received audio, and carries the decision out.
 * Requests run under mutex_ and only set flags on the managers; a worker thread then makes passes
 * that compare the requested with the current playback and start or pause receivers on short-lived
 * play threads. Counters of passes and idle periods let a requester wait for the pass that serves
 * it. playMutex_ guards the play threads' records; where both locks are held, mutex_ is taken
 * first.
 */
#include "nox/CArbiter.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <system_error>

#include "nox/VoIPManager.h"

namespace nox {

namespace {

/// A little above normal, as far as the process may raise its own threads.
constexpr int kPlayThreadNice = -2;

// On Linux a thread id given to setpriority changes that one thread, so each play thread raises
// itself alone.
void raiseOwnPriority() {
    // Best effort: an unprivileged process keeps the normal priority.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kPlayThreadNice);
}

struct MutedSearch {
    const std::string* user;
    bool found = false;
};

void compareMuted(const std::string& login, void* context) {
    auto* search = static_cast<MutedSearch*>(context);
    if (login == *search->user) search->found = true;
}

}  // namespace

// One start or pause on a thread of its own. The thread works through a raw pointer to this
// object, which therefore moves to overrun_ when it is late instead of being destroyed.
struct CArbiter::PlayThread {
    explicit PlayThread(VoIPManager* m) : manager(m) {}
    VoIPManager* manager;
    bool ended = false;  ///< under playMutex_
    std::jthread thread;
};

// The worker starts inside the initialiser list, so the members it uses must be constructed before
// worker_.
CArbiter::CArbiter(ArbiterTiming timing)
    : timing_(timing), worker_([this](std::stop_token stop) { workerLoop(stop); }) {}

CArbiter::~CArbiter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        pending_ = 0;
        ++idles_;
    }
    idle_.notify_all();
    worker_.request_stop();
    if (worker_.joinable()) worker_.join();
    // Play threads that overran are left to finish; none may outlive the arbiter.
    std::unique_lock play(playMutex_);
    playEnded_.wait(play, [this] { return playing_.empty(); });
    std::list<std::unique_ptr<PlayThread>> ended = std::move(overrun_);
    play.unlock();
    for (auto& thread : ended) thread->thread.join();
}

void CArbiter::addManager(VoIPManager* manager) {
    if (!manager) return;
    std::lock_guard lock(mutex_);
    managers_.push_back(manager);
}

// Leaving managers_ first keeps new passes from picking the manager up; the wait then covers play
// threads already registered. It lasts as long as their receiverPlay calls do, and must not be
// made from such a thread, which would wait for itself.
void CArbiter::deleteManager(VoIPManager* manager) {
    if (!manager) return;
    {
        std::lock_guard lock(mutex_);
        std::erase(managers_, manager);
    }
    std::unique_lock play(playMutex_);
    playEnded_.wait(play, [&] { return std::find(playing_.begin(), playing_.end(), manager) == playing_.end(); });
}

// ---- Rules ---------------------------------------------------------------------

bool CArbiter::isManagerAllowed(const VoIPManager* m) {
    return m != nullptr && m->isConnected() && !m->isBusy() && m->isBroken() == 0 && m->isAdmin() == 0 &&
           !m->isTransmitterMode();
}

bool CArbiter::isPttUserIdentified(const VoIPManager& m) { return !m.getPttUserName().empty(); }

bool CArbiter::isPttUserAllowed(const VoIPManager& m) {
    if (!isManagerAllowed(&m)) return false;
    const std::string user = m.getPttUserName();
    // The muted list counts only for a known speaker while the squelch is activated.
    if (user.empty() || !m.isSquelchActivated()) return true;
    MutedSearch search{&user};
    m.iterateMutedUsers(&compareMuted, &search);
    return !search.found;
}

// A lower number means more privilege in the comparisons below.
int CArbiter::getPrivilegesLevel(const VoIPManager& m) {
    return m.getPrivilegesLevel() + (m.isSquelchActivated() ? 0 : kMonitoringPenalty);
}

bool CArbiter::isCandidate(const VoIPManager& m) { return m.getStateId() == Receiving && isPttUserAllowed(m); }

// ---- Decisions -----------------------------------------------------------------

VoIPManager* CArbiter::findPlayingManager() const {
    for (VoIPManager* m : managers_) {
        if (m->isPlaying()) return m;
    }
    return nullptr;
}

VoIPManager* CArbiter::findMostPrivilegedReceivingManager(VoIPManager& asking) const {
    // The asker wins a tie; among the others the earlier one in the list.
    VoIPManager* best = isCandidate(asking) ? &asking : nullptr;
    for (VoIPManager* m : managers_) {
        if (m == best || !isCandidate(*m)) continue;
        if (!best || getPrivilegesLevel(*m) < getPrivilegesLevel(*best)) best = m;
    }
    return best;
}

VoIPManager* CArbiter::findAnotherReceivingManager(const VoIPManager& excluded) const {
    VoIPManager* best = nullptr;
    for (VoIPManager* m : managers_) {
        if (m == &excluded || !isCandidate(*m)) continue;
        if (!best || getPrivilegesLevel(*m) < getPrivilegesLevel(*best)) best = m;
    }
    return best;
}

// Makes `chosen` the only link with a playback request. With null, the request is withdrawn from
// all links and their control events are left alone.
bool CArbiter::setReceivingManager(VoIPManager* chosen) {
    for (VoIPManager* m : managers_) {
        if (m == chosen) continue;
        m->setPlaybackRequest(false);
        if (isPttUserIdentified(*m)) m->setReceiverVoIpFlush(1);
        // Cuts a start of the link that loses short.
        if (chosen) m->setReceiverControlEvent(1);
    }
    if (!chosen) return false;
    chosen->setPlaybackRequest(true);
    chosen->setReceiverVoIpFlush(0);
    chosen->setReceiverControlEvent(0);
    return true;
}

void CArbiter::startPlayback(VoIPManager& m, bool force) {
    VoIPManager* playing = findPlayingManager();
    // A playing link at level 2 holds off an asker at level 2 or 3, but not one at level 1. Force
    // skips this test only: the choice below can still fall on another link.
    if (playing && playing != &m && getPrivilegesLevel(*playing) <= getPrivilegesLevel(m) && m.isSquelchActivated() &&
        !force) {
        return;
    }
    if (!isPttUserAllowed(m)) return;
    setReceivingManager(findMostPrivilegedReceivingManager(m));
}

void CArbiter::stopPlayback(VoIPManager& m, bool force) {
    // A link whose squelch is open for monitoring stays a candidate.
    if (!m.isSquelchActivated() && !force) {
        setReceivingManager(findMostPrivilegedReceivingManager(m));
    } else {
        setReceivingManager(findAnotherReceivingManager(m));
    }
}

// ---- Requests ------------------------------------------------------------------

ReturnValue CArbiter::requestPlayback(VoIPManager& manager, bool start, bool wait, bool force) {
    if (manager.isAdmin() != 0 || !manager.isConnected()) return {Refused, NoState};
    std::unique_lock lock(mutex_);
    start ? startPlayback(manager, force) : stopPlayback(manager, force);
    // One exchange under the lock: the worker decides to sleep under it too, so
    // no request is ever left without a pass.
    ++pending_;
    // A pass already under way looked at the flags before this request. If pass 7 is running, the
    // request waits for pass 8; a new idle period also ends the wait, as pass 8 may then not come.
    const std::uint64_t servingPass = passesBegun_ + 1;
    const std::uint64_t idlesBefore = idles_;
    wake_.notify_all();
    if (wait) {
        idle_.wait(lock, [&] { return passesDone_ >= servingPass || idles_ > idlesBefore || stopping_; });
    }
    return {Done, NoState};
}

// Applies a change of speaker or muted list: playback of a speaker no longer allowed is withdrawn,
// an allowed one is requested. It does not wait for the worker.
ReturnValue CArbiter::checkBannedList(VoIPManager& manager) {
    const bool allowed = isPttUserAllowed(manager);
    if (manager.isPlayingRequested() && !allowed) return requestPlayback(manager, false, false, false);
    if (manager.getStateId() == Receiving && isPttUserIdentified(manager) && allowed) {
        return requestPlayback(manager, true, false, false);
    }
    return {Refused, NoState};
}

// ---- The worker and the play threads -------------------------------------------

std::unique_ptr<CArbiter::PlayThread> CArbiter::makePlayThread(VoIPManager* manager) {
    // The manager is registered while the worker still holds mutex_, before the thread exists, so
    // deleteManager cannot miss it.
    std::lock_guard play(playMutex_);
    playing_.push_back(manager);
    return std::make_unique<PlayThread>(manager);
}

void CArbiter::workerLoop(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    pending_ = 0;
    while (!stop.stop_requested()) {
        // The predicate is never true, so a notification does not shorten this pause. The lock is
        // free meanwhile, and requests arriving now are served by the pass that follows.
        wake_.wait_for(lock, stop, timing_.pass, [] { return false; });
        if (stop.stop_requested()) break;
        const std::uint64_t pass = ++passesBegun_;
        std::vector<std::unique_ptr<PlayThread>> starts;
        std::vector<std::unique_ptr<PlayThread>> stops;
        bool anyAllowed = false;
        for (VoIPManager* m : managers_) {
            if (!isManagerAllowed(m)) continue;
            anyAllowed = true;
            const bool requested = m->isPlayingRequested();
            if (requested && !m->isPlaying()) {
                starts.push_back(makePlayThread(m));
            } else if (!requested && m->isPlaying()) {
                stops.push_back(makePlayThread(m));
            }
            // Set before the threads run, because each play thread reads isPlaying() to know
            // whether to start or pause.
            m->setPlayback(requested);
        }
        // Receivers are driven without the lock, so new requests can be made meanwhile; they count
        // for the next pass.
        lock.unlock();
        // Pauses go first, so the old link falls silent before the new one starts, unless a pause
        // overruns its allowance.
        play(stops);
        play(starts);
        reapOverrun();
        lock.lock();
        passesDone_ = pass;
        idle_.notify_all();
        // Each further pass uses up one request: with 2 pending, this pass and two more run before
        // the worker sleeps. If no manager is allowed, the count is dropped at once.
        if (anyAllowed && pending_ > 0) {
            --pending_;
            continue;
        }
        pending_ = 0;
        ++idles_;
        idle_.notify_all();
        wake_.wait(lock, stop, [this] { return pending_ > 0; });
    }
}

// Launches the whole batch, then waits for its threads in turn. The allowance starts anew for each
// thread, so several late ones add up.
void CArbiter::play(std::vector<std::unique_ptr<PlayThread>>& threads) {
    for (auto& t : threads) {
        PlayThread* raw = t.get();
        try {
            t->thread = std::jthread([this, raw] {
                raiseOwnPriority();
                VoIPManager* m = raw->manager;
                // The flag as it is now: a later pass may have changed the decision.
                (void)m->receiverPlay(m->isPlaying());
                finishPlay(*raw);
            });
        } catch (const std::system_error&) {
            // No thread to be had: this start or pause is not carried out.
            finishPlay(*raw);
        }
    }
    for (auto& t : threads) {
        std::unique_lock play(playMutex_);
        const bool ended = playEnded_.wait_for(play, timing_.playAllowance, [&] { return t->ended; });
        if (ended) {
            play.unlock();
            // Not joinable when the thread could not be created.
            if (t->thread.joinable()) t->thread.join();
            continue;
        }
        // Left to finish on its own; its result is ignored, and the manager is
        // told so that its receiver's state is known to be unknown. Told under
        // the play lock: until the thread has ended, deleteManager keeps the
        // manager from going.
        (void)t->manager->releaseVoIPControllerMutex(-1);
        overrun_.push_back(std::move(t));
    }
    threads.clear();
}

void CArbiter::finishPlay(PlayThread& thread) {
    std::lock_guard play(playMutex_);
    thread.ended = true;
    // Removes one entry only: a manager whose earlier thread overran can be listed twice, and
    // deleteManager must wait for both.
    playing_.erase(std::find(playing_.begin(), playing_.end(), thread.manager));
    playEnded_.notify_all();
}

void CArbiter::reapOverrun() {
    std::list<std::unique_ptr<PlayThread>> ended;
    {
        std::lock_guard play(playMutex_);
        for (auto it = overrun_.begin(); it != overrun_.end();) {
            // Taken before the splice, which moves the node into the other list, where stepping on
            // from it would leave overrun_.
            auto next = std::next(it);
            if ((*it)->ended) ended.splice(ended.end(), overrun_, it);
            it = next;
        }
    }
    // Joined outside playMutex_; these threads have already marked themselves ended, so the wait
    // is short.
    for (auto& thread : ended) thread->thread.join();
}

}  // namespace nox
