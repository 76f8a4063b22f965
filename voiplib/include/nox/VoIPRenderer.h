#pragma once

// One outgoing branch of the sender or transmitter graph: PCM from one output of
// the graph's tee, coded in one gateway's payload and sent through that gateway's
// RTP session. A broadcast server's branch also keys the server's radio over its
// own command channel, watches that channel and logs in again after a failure.

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "nox/AsyncPacketsSink.h"
#include "nox/Export.h"
#include "nox/Packet.h"
#include "nox/VoIPController.h"

struct _GstPad;

namespace nox {

class CommandChannel;
class VoIPRenderer;

/// The graph that branches belong to. It runs and stops all of them together, and
/// rebuilds one whose gateway changed its payload.
class NOX_EXPORT BranchOwner {
public:
    /// Rebuilds `branch` (VoIPRenderer::rebuildGraph) with the graph halted for the
    /// change, then brings the graph back to the state it was in. False when the
    /// branch is no longer the owner's or the rebuild failed.
    virtual bool rebuildBranch(VoIPRenderer& branch) = 0;

protected:
    ~BranchOwner() = default;
};

class NOX_EXPORT VoIPRenderer final : public VoIPController, public AsyncPacketsSink {
public:
    /// A broadcast server's branch: it owns `channel` and `session` (both required)
    /// from here on, keys the server's PTT and reconnects by itself. It feeds from
    /// output `src_<teePad>` of `tee` in `pipeline`.
    VoIPRenderer(std::string login, std::string password, std::unique_ptr<CommandChannel> channel,
                 std::unique_ptr<VoIPSession> session, BranchOwner& owner, _GstElement* pipeline, _GstElement* tee,
                 int teePad);
    /// The main branch of the sender: it borrows the link's channel and session,
    /// which outlive it; the link manager keys that gateway and watches the link.
    VoIPRenderer(std::string login, std::string password, CommandChannel& channel, VoIPSession& session,
                 BranchOwner& owner, _GstElement* pipeline, _GstElement* tee, int teePad);
    ~VoIPRenderer() override;

    /// Adds the branch's elements to the graph; under the owner's graph lock. On
    /// failure the branch frees the channel and the session it owns.
    bool init() override;
    /// PTT wanted on: true when the branch has a live link of its own, which then
    /// brings the server's PTT on. It does not touch the graph.
    bool start() override;
    /// As stop.
    bool pause() override;
    /// PTT wanted off, as start.
    bool stop() override;

    /// The keep-alive on the branch's channel; false (the link counted as down)
    /// when it is not answered.
    bool testConnection();
    /// A new channel, login and RTP session for a branch whose link went down; the
    /// branch is rebuilt through its owner when the server's payload changed, and
    /// its PTT keyed again when wanted. False when any step fails or the branch was
    /// cancelled; the branch then holds no channel and no session.
    bool reconnect();

    /// The command channel's notices, on its reader thread.
    void onIncommingPacket(const Packet& packet) override;

    bool hasOwnLink() const { return ownLink_; }
    bool isConnected() const { return connected_.load(); }
    bool isPttWanted() const;
    /// The tee output that feeds the branch.
    int teePad() const { return teePadIndex_; }
    /// The names the branch's encoder and sink got in the graph (empty until built).
    std::string encoderName() const;
    std::string sinkName() const;

    // For the owner, under its graph lock.

    /// Removes the branch's elements and builds them again for the current session;
    /// from the branch's reconnection (which holds the branch lock), through its owner.
    bool rebuildGraph();
    /// Takes the branch's elements out of the graph and gives its tee output back.
    void detachFromGraph();
    /// Ends every wait of the branch: a reconnection in progress gives up, a request
    /// waiting for its answer ends. The branch stays safe to call.
    void cancel();
    /// Waits until the branch's remote PTT is off (or the link down), at most until
    /// `deadline`.
    bool awaitPttReleased(std::chrono::steady_clock::time_point deadline);

private:
    VoIPRenderer(std::string login, std::string password, CommandChannel* channel, VoIPSession* session,
                 bool ownLink, BranchOwner& owner, _GstElement* pipeline, _GstElement* tee, int teePad);

    bool buildGraph();
    void removeFilters();
    void dropElements();
    void releaseTeeOutput();
    /// Sends PTT on or off and waits for the answer; under the branch lock.
    bool sendPtt(bool on);
    void requestPtt(bool on);
    /// Keys the server again after a new login when PTT is still wanted.
    void renewPtt();
    void sendPttUntilSettled(std::stop_token stop);
    void startChannelWorker();
    void endChannelWorker();
    void runChannelWorker(std::stop_token stop);
    /// Frees the channel and the session the branch holds, the session detached first.
    void dropLink();
    bool giveUp();
    void attachSession(VoIPSession* session);

    const bool ownLink_;
    BranchOwner& owner_;
    _GstElement* const pipeline_;
    _GstElement* const tee_;
    const int teePadIndex_;
    std::atomic<bool> cancelled_{false};

    // The link. Set and dropped under the branch lock and linkMutex_; used under the
    // branch lock; cancel() closes it under linkMutex_ alone.
    std::mutex linkMutex_;
    CommandChannel* channel_ = nullptr;
    std::unique_ptr<CommandChannel> ownedChannel_;
    std::unique_ptr<VoIPSession> ownedSession_;

    // The branch's elements: changed under the owner's graph lock (and, in a
    // rebuild, the branch lock as well).
    _GstElement* splitter_ = nullptr;  // cuts whatever the tee gives into packet times
    _GstElement* encoder_ = nullptr;
    _GstElement* sink_ = nullptr;
    _GstPad* teeOutput_ = nullptr;

    // The notices of the channel and their worker.
    std::mutex queueMutex_;
    std::condition_variable_any queueEvent_;
    std::deque<Packet> queue_;
    std::atomic<bool> connected_{false};
    std::jthread channelWorker_;

    // One PTT sender brings the remote PTT, in order, to the latest wanted state.
    mutable std::mutex pttMutex_;
    std::condition_variable_any pttChanged_;
    bool pttWanted_ = false;
    bool pttPending_ = false;  ///< a wish the sender has not taken yet
    bool pttSending_ = false;
    int pttRemote_ = -1;       ///< what the server confirmed: 1 on, 0 off, -1 unknown
    std::jthread pttSender_;
};

}  // namespace nox
