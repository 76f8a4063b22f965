/*
 * Feeds a set of renderer branches from one tee in a GStreamer pipeline, and adds, removes,
 * rebuilds and reconnects them while the graph lives. A branch's slot in branches_ fixes the
 * number of its tee pad, so a removed branch leaves a null slot and the others keep their places.
 * Adding, removing and rebuilding at run time take the transition lock before the graph lock; the
 * watch thread and controlRenderers work on a snapshot of shared pointers instead, without holding
 * either. addTee has to succeed before a branch can be added, and endBranches has to run before
 * the tee is released.
 */
#include "nox/VoIPBranchGraph.h"
#include "nox/MediaElements.h"

#include <gst/gst.h>

#include "audio/BranchPeriods.h"
#include "audio/GraphParts.h"
#include "link/CommandChannel.h"
#include "nox/VoIPSession.h"

namespace nox {

namespace {

using Clock = std::chrono::steady_clock;
using audio::BranchPeriods;

}  // namespace

VoIPBranchGraph::VoIPBranchGraph(std::string login, std::string password, const GatewayIdentity& gateway,
                                 std::int32_t dataType, int firstWatchedSlot, int firstTeePad)
    : VoIPController(std::move(login), std::move(password), nullptr, nullptr, gateway, dataType),
      firstWatchedSlot_(firstWatchedSlot),
      firstTeePad_(firstTeePad) {}

// A second endBranches finds an empty list and no watch to join, so it does nothing after a
// subclass that ran it already. The tee's reference goes last because the branches release their
// pads on it first.
VoIPBranchGraph::~VoIPBranchGraph() {
    // The subclass ended the branches; this only catches a subclass that could not.
    try {
        endBranches();
    } catch (...) {
    }
    if (tee_) gst_object_unref(tee_);
}

GstElement* VoIPBranchGraph::addTee() {
    GstElement* tee = addElement(media::Tee.factory, "InfTee");
    if (!tee) return nullptr;
    // A branch coming or going leaves outputs without a peer for a moment.
    g_object_set(tee, "allow-not-linked", TRUE, nullptr);
    // The pipeline owns the element; this extra reference keeps tee_ valid until the destructor
    // gives it back.
    tee_ = GST_ELEMENT(gst_object_ref(tee));
    return tee;
}

// Accepted only as the very first branch, so it lands in slot 0 on pad firstTeePad_. It borrows
// the channel and session, which the caller has to keep alive for as long as the branch uses them.
bool VoIPBranchGraph::addMainBranch(CommandChannel& channel, VoIPSession& session) {
    ScopedLock lock(graphLock());
    if (!tee_ || !branches_.empty()) return false;
    auto branch = std::make_shared<VoIPRenderer>(login(), password(), channel, session, *this, graph(), tee_,
                                                 firstTeePad_);
    if (!branch->init()) return false;
    branches_.push_back(std::move(branch));
    return true;
}

// Reuses the first empty slot before growing the list: with [A, null, C] the result is 1, with [A,
// B] it is 2. The caller holds the graph lock, and the slot stays null until a branch is stored in
// it.
int VoIPBranchGraph::newBranchIndex() {
    for (std::size_t slot = 0; slot < branches_.size(); ++slot) {
        if (!branches_[slot]) return static_cast<int>(slot);
    }
    branches_.push_back(nullptr);
    return static_cast<int>(branches_.size() - 1);
}

bool VoIPBranchGraph::addVoIPRenderer(const std::string& login, const std::string& password,
                                      std::unique_ptr<CommandChannel> channel, std::unique_ptr<VoIPSession> session) {
    if (!isInitialized() || isBroken() || !channel || !session || !tee_) return false;
    std::shared_ptr<VoIPRenderer> failed;  // destroyed once the graph lock is let go
    {
        ScopedLock transition(transitionLock());
        ScopedLock lock(graphLock());
        haltForBranchChange();
        const int slot = newBranchIndex();
        // Slot 2 with a firstTeePad_ of 1 asks the tee for pad 3. A branch that fails to start is
        // never stored, so its slot and pad number are free for the next one.
        auto branch = std::make_shared<VoIPRenderer>(login, password, std::move(channel), std::move(session), *this,
                                                     graph(), tee_, slot + firstTeePad_);
        if (branch->init()) {
            branches_[static_cast<std::size_t>(slot)] = std::move(branch);
            return true;
        }
        failed = std::move(branch);
    }
    return false;
}

bool VoIPBranchGraph::removeVoIPRenderer(const std::string& login, std::uint32_t address, int port) {
    if (!isInitialized() || isBroken()) return false;
    std::shared_ptr<VoIPRenderer> removed;
    {
        ScopedLock transition(transitionLock());
        ScopedLock lock(graphLock());
        haltForBranchChange();
        for (std::size_t slot = static_cast<std::size_t>(firstWatchedSlot_); slot < branches_.size(); ++slot) {
            if (branches_[slot] && branches_[slot]->isEqual(login, address, port)) {
                // Moving the pointer out leaves null in the slot, so the branches behind it keep
                // their index and with it their tee pad.
                removed = std::move(branches_[slot]);
                break;
            }
        }
        if (!removed) return false;
        // The release of PTT gets its bounded wait while the channel is still open, since cancel
        // closes it. None of these calls takes the branch's own graph lock, which matters because
        // a reconnecting branch may hold that lock while it waits for the locks held here.
        removed->stop();
        removed->awaitPttReleased(Clock::now() + std::chrono::milliseconds(BranchPeriods::pttReleaseMs.load()));
        removed->cancel();
        removed->detachFromGraph();
    }
    // Gone here, or once the watch lets go of it; never under the graph lock, which
    // a reconnecting branch takes after its own.
    removed.reset();
    return true;
}

std::shared_ptr<VoIPRenderer> VoIPBranchGraph::branchAt(int slot) const {
    ScopedLock lock(const_cast<VoIPBranchGraph*>(this)->graphLock());
    if (slot < 0 || static_cast<std::size_t>(slot) >= branches_.size()) return nullptr;
    return branches_[static_cast<std::size_t>(slot)];
}

int VoIPBranchGraph::slotCount() const {
    ScopedLock lock(const_cast<VoIPBranchGraph*>(this)->graphLock());
    return static_cast<int>(branches_.size());
}

std::vector<std::shared_ptr<VoIPRenderer>> VoIPBranchGraph::branchesSnapshot() const {
    ScopedLock lock(const_cast<VoIPBranchGraph*>(this)->graphLock());
    return branches_;
}

void VoIPBranchGraph::controlRenderers(bool on) {
    for (const auto& branch : branchesSnapshot()) {
        if (!branch) continue;
        if (on) {
            branch->start();
        } else {
            branch->stop();
        }
    }
}

// Called by a branch that already holds its own graph lock, so the order is branch first, then
// owner. The list is searched under the lock because the branch may have been removed while it
// waited, and a rebuild would then put its elements back into a graph it has left. Only a graph
// that was running or paused is resumed.
bool VoIPBranchGraph::rebuildBranch(VoIPRenderer& branch) {
    if (isBroken()) return false;
    ScopedLock transition(transitionLock());
    ScopedLock lock(graphLock());
    if (isBroken()) return false;
    bool known = false;
    for (const auto& slot : branches_) known = known || slot.get() == &branch;
    if (!known) return false;
    const std::int32_t before = getGraphState();
    haltForBranchChange();
    const bool rebuilt = branch.rebuildGraph();
    if (before == kGraphRunning || before == kGraphPaused) resumeAfterBranchChange(before);
    return rebuilt;
}

void VoIPBranchGraph::startWatch() {
    if (watch_.joinable()) return;
    watch_ = std::jthread([this](std::stop_token stop) { watch(stop); });
}

void VoIPBranchGraph::watch(std::stop_token stop) {
    for (;;) {
        {
            std::unique_lock lock(watchMutex_);
            // The predicate is always false, so this returns on the timeout or on a stop request
            // and on nothing else.
            watchWake_.wait_for(lock, stop, std::chrono::milliseconds(BranchPeriods::watchMs.load()),
                                [] { return false; });
        }
        if (stop.stop_requested()) return;
        // The branches are called without the graph lock: a slow reconnection holds
        // only its own branch. A branch removed meanwhile lives until it is let go.
        const auto branches = branchesSnapshot();
        for (std::size_t slot = static_cast<std::size_t>(firstWatchedSlot_); slot < branches.size(); ++slot) {
            if (stop.stop_requested() || isBroken()) return;
            const auto& branch = branches[slot];
            if (branch && !branch->testConnection()) branch->reconnect();
        }
    }
}

// Works in passes so that all branches are asked to release PTT before the first is waited for;
// with one shared deadline, five branches wait no longer in total than one. cancel comes before
// the join because the watch may be deep in a request or a reconnection, which closing the channel
// ends. The last references are dropped after the graph lock is released.
void VoIPBranchGraph::endBranches() {
    const auto branches = branchesSnapshot();
    const auto deadline = Clock::now() + std::chrono::milliseconds(BranchPeriods::pttReleaseMs.load());
    for (const auto& branch : branches) {
        if (branch) branch->stop();
    }
    for (const auto& branch : branches) {
        if (branch) branch->awaitPttReleased(deadline);
    }
    for (const auto& branch : branches) {
        if (branch) branch->cancel();
    }
    if (watch_.joinable()) {
        watch_.request_stop();
        watchWake_.notify_all();
        watch_.join();
    }
    std::vector<std::shared_ptr<VoIPRenderer>> gone;
    {
        ScopedLock lock(graphLock());
        for (const auto& branch : branches_) {
            if (branch) branch->detachFromGraph();
        }
        gone = std::move(branches_);
        branches_.clear();
    }
}

double VoIPBranchGraph::getVolume() const {
    return ready() ? audio::LevelControl(highPass_).getVolume() : MinVolume;
}

void VoIPBranchGraph::setVolume(double volume) {
    if (ready()) audio::LevelControl(highPass_).setVolume(volume);
}

int VoIPBranchGraph::getHighPass() const { return ready() ? audio::LevelControl(highPass_).getHighPass() : 0; }

void VoIPBranchGraph::setHighPass(int stages) {
    if (ready()) audio::LevelControl(highPass_).setHighPass(stages);
}

void VoIPBranchGraph::setAutomaticGainControl(int on, float maxGain) {
    if (ready()) audio::LevelControl(highPass_).setAutomaticGainControl(on, maxGain);
}

}  // namespace nox
