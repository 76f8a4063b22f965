#pragma once

// The base of the library's audio graphs (receiver, renderer branch, sender,
// transmitter). A graph is a GStreamer pipeline: run, pause and stop are its
// states, and its events come from its bus.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "nox/CriticalSection.h"
#include "nox/Export.h"
#include "nox/ReturnValue.h"

struct _GstElement;

namespace nox {

class NoxVoIPCommStream;
class VoIPSession;

/// The gateway link a graph serves, as its command channel describes it.
struct GatewayIdentity {
    std::uint32_t address = 0;  ///< IPv4 address, host byte order
    std::uint16_t port = 0;
    bool ssl = false;
};

class NOX_EXPORT VoIPController {
public:
    /// The last known state of the graph.
    static constexpr std::int32_t kGraphStateUnknown = -1;
    static constexpr std::int32_t kGraphStopped = 0;
    static constexpr std::int32_t kGraphPaused = 1;
    static constexpr std::int32_t kGraphRunning = 2;

    /// One look at whether the graph has reached the running state.
    static constexpr std::chrono::milliseconds kStatePollTimeout{20};
    /// How long pausing or stopping waits for the graph to settle.
    static constexpr std::chrono::milliseconds kTransitionTimeout{2000};
    /// After this many looks without the running state, running is asked for again
    /// by way of pausing: a live graph's resume now and then stalls for good in
    /// GStreamer (the sink never commits), and asking again frees it.
    static constexpr int kRunRetryPolls = 10;

    /// A manual-reset event: set stays set until reset. Its use is each graph's
    /// (cutting waits short, ending workers); destruction sets it.
    class ControlEvent {
    public:
        void set() {
            {
                std::lock_guard lock(mutex_);
                set_ = true;
            }
            changed_.notify_all();
        }
        void reset() {
            std::lock_guard lock(mutex_);
            set_ = false;
        }
        bool isSet() const {
            std::lock_guard lock(mutex_);
            return set_;
        }
        /// True when the event is set within `timeout`.
        bool waitFor(std::chrono::milliseconds timeout) const {
            std::unique_lock lock(mutex_);
            return changed_.wait_for(lock, timeout, [this] { return set_; });
        }

    private:
        mutable std::mutex mutex_;
        mutable std::condition_variable changed_;
        bool set_ = false;
    };

    virtual ~VoIPController();
    VoIPController(const VoIPController&) = delete;
    VoIPController& operator=(const VoIPController&) = delete;

    /// True when this graph serves `login` on the gateway at `address` and
    /// `port`, as recorded at construction (so also once the channel is gone).
    virtual bool isEqual(const std::string& login, std::uint32_t address, int port) const;
    /// Builds the graph; true with the graph initialized.
    virtual bool init() = 0;
    virtual bool start() = 0;
    virtual bool pause() = 0;
    virtual bool stop() = 0;

    bool isInitialized() const { return initialized_.load(); }
    /// -1 unknown, 0 stopped, 1 paused, 2 running.
    std::int32_t getGraphState() const { return graphState_.load(); }

    /// Records `state` as the graph state. No thread of this library is ever
    /// terminated, so no lock is ever left taken by a dead thread: there is
    /// nothing to free, and a lock that a live thread holds stays its own.
    ReturnValue releaseVoIPControllerMutex(int state);

protected:
    /// `channel` and `session` are borrowed; `gateway` is what the channel
    /// describes, `dataType` the session's payload code (-1 when there is none).
    VoIPController(std::string login, std::string password, NoxVoIPCommStream* channel, VoIPSession* session,
                   const GatewayIdentity& gateway, std::int32_t dataType);

    // Building. Every helper takes the graph lock for its whole duration.

    /// Makes a new, empty pipeline the graph, starting GStreamer at its first use.
    bool createGraph(const char* name);
    _GstElement* graph() const { return graph_; }
    /// Creates an element by factory name and adds it under `name`; null when
    /// broken, without a graph, or when the element cannot be made or added.
    _GstElement* addElement(const char* factoryName, const char* name);
    /// Adds an element found by a device lookup under `name`; the graph takes
    /// it over, and on failure it is released.
    bool addElement(_GstElement* element, const char* name);

    /// A new element for the first audio capture device; null when there is none.
    /// The caller adds it to the graph or releases it.
    static _GstElement* fetchCaptureFilter();
    /// A new element for the first device of `deviceClass` (for example
    /// "Audio/Source") whose display name is exactly `displayName`; null when none.
    static _GstElement* fetchFilter(const char* deviceClass, const std::string& displayName);

    // Transitions. Each records the resulting graph state, -1 on failure.

    /// Runs the graph, then looks up to `polls` times (kStatePollTimeout each)
    /// whether it is running. Refused once broken.
    bool runGraph(int polls);
    /// Pauses the graph and waits at most kTransitionTimeout. Refused once broken.
    bool pauseGraph();
    /// Stops the graph (GStreamer's READY: elements keep their devices) and
    /// waits at most kTransitionTimeout. Acts also when broken.
    bool stopGraph();
    /// Stops the graph and lets its elements go of their devices (GStreamer's
    /// NULL), so another graph may open them. Acts also when broken.
    bool releaseGraphDevices();

    void setInitialized(bool initialized) { initialized_.store(initialized); }
    bool isBroken() const { return broken_.load(); }
    /// From now on the graph refuses everything but stopping.
    void setBroken() { broken_.store(true); }
    void setGraphState(std::int32_t state) { graphState_.store(state); }

    CriticalSection& graphLock() { return lock_; }
    ControlEvent& controlEvent() { return controlEvent_; }

    NoxVoIPCommStream* channel() const { return channel_; }
    void setChannel(NoxVoIPCommStream* channel) { channel_ = channel; }
    VoIPSession* session() const { return session_; }
    void setSession(VoIPSession* session) { session_ = session; }
    const std::string& login() const { return login_; }
    const std::string& password() const { return password_; }
    const GatewayIdentity& gateway() const { return gateway_; }
    std::int32_t dataType() const { return dataType_; }
    void setDataType(std::int32_t dataType) { dataType_ = dataType; }

private:
    friend struct GraphBusWatch;

    bool settle(int target, std::int32_t state);
    void finishTransition(std::int32_t state, unsigned errorsBefore);
    void releaseGraph();

    ControlEvent controlEvent_;
    _GstElement* graph_ = nullptr;
    NoxVoIPCommStream* channel_;
    VoIPSession* session_;
    const GatewayIdentity gateway_;
    const std::string login_;
    const std::string password_;
    std::int32_t dataType_;
    CriticalSection lock_;
    std::atomic<bool> initialized_{false};
    std::atomic<bool> broken_{false};
    std::atomic<std::int32_t> graphState_{kGraphStopped};
    std::atomic<unsigned> busErrors_{0};
};

}  // namespace nox
