#pragma once

// The part the sender and the transmitter share: a tee whose outputs feed one
// renderer branch each, the table of those branches, and the watch that tests the
// broadcast servers' links and reconnects a broken one.

#include <cstdint>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <string>
#include <thread>
#include <vector>

#include "nox/Export.h"
#include "nox/VoIPController.h"
#include "nox/VoIPRenderer.h"

namespace nox {

class CommandChannel;

class NOX_EXPORT VoIPBranchGraph : public VoIPController, public BranchOwner {
public:
    ~VoIPBranchGraph() override;

    /// Adds a broadcast server's branch in the first free slot, leaving the graph
    /// stopped. The branch owns `channel` and `session`; on any failure both are
    /// freed here.
    bool addVoIPRenderer(const std::string& login, const std::string& password,
                         std::unique_ptr<CommandChannel> channel, std::unique_ptr<VoIPSession> session);
    /// Removes the broadcast branch of that login, address (host byte order) and
    /// port, leaving the graph stopped. A reconnection of that branch in progress is
    /// given up.
    bool removeVoIPRenderer(const std::string& login, std::uint32_t address, int port);

    /// The branch in `slot`, or null for an empty or missing slot.
    std::shared_ptr<VoIPRenderer> branchAt(int slot) const;
    /// Slots in the table, empty ones included.
    int slotCount() const;
    /// The graph's pipeline, to look into (not to change).
    _GstElement* pipeline() const { return graph(); }

    bool rebuildBranch(VoIPRenderer& branch) override;

    static constexpr double MaxVolume = 100.0;
    static constexpr double MinVolume = 0.0;

    // The level settings, on the graph's high-pass filter; each acts only while the
    // graph is built and not being destroyed (the getters answer 0 otherwise).
    double getVolume() const;
    /// Clamped to MinVolume..MaxVolume; the gain is volume / MaxVolume.
    void setVolume(double volume);
    int getHighPass() const;
    void setHighPass(int stages);
    void setAutomaticGainControl(int on, float maxGain);

protected:
    /// `firstWatchedSlot`: branches below it have no link of their own to watch;
    /// `firstTeePad`: the tee output that slot 0 takes.
    VoIPBranchGraph(std::string login, std::string password, const GatewayIdentity& gateway, std::int32_t dataType,
                    int firstWatchedSlot, int firstTeePad);

    /// Makes the tee "InfTee" and adds it to the graph; null on failure.
    _GstElement* addTee();
    _GstElement* tee() const { return tee_; }
    /// Puts the sender's main branch in slot 0 and builds it.
    bool addMainBranch(CommandChannel& channel, VoIPSession& session);
    bool ready() const { return isInitialized() && !isBroken(); }
    void setLevelElement(_GstElement* highPass) { highPass_ = highPass; }
    _GstElement* levelElement() const { return highPass_; }

    /// Every branch's start (on) or stop, in slot order.
    void controlRenderers(bool on);
    void startWatch();
    /// For the subclass's destructor, after it stopped the graph: gives the branches
    /// their PTT release, ends the watch and every branch.
    void endBranches();

    /// The lock that serialises the subclass's transitions; a change of branches
    /// takes it before the graph lock, as the transitions do.
    virtual CriticalSection& transitionLock() = 0;
    /// Stops the graph as the subclass does for a change of branches.
    virtual bool haltForBranchChange() = 0;
    /// Brings the graph back to `state` (kGraphRunning, kGraphPaused) after a rebuild.
    virtual void resumeAfterBranchChange(std::int32_t state) = 0;

private:
    std::vector<std::shared_ptr<VoIPRenderer>> branchesSnapshot() const;
    int newBranchIndex();
    void watch(std::stop_token stop);

    _GstElement* tee_ = nullptr;
    _GstElement* highPass_ = nullptr;
    const int firstWatchedSlot_;
    int firstTeePad_;
    std::vector<std::shared_ptr<VoIPRenderer>> branches_;  // under the graph lock; null: an empty slot
    std::mutex watchMutex_;
    std::condition_variable_any watchWake_;
    std::jthread watch_;
};

}  // namespace nox
