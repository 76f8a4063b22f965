#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <stop_token>
#include <thread>
#include <vector>

#include "LossConcealer.h"
#include "PlatformChoices.h"
#include "nox/VoIPPackage.h"
#include "nox/VoIPSession.h"

namespace nox::voipsrc {

/// Periods of the source; tests shorten them.
struct VoIPSourceTiming {
    /// How often the queue is looked at while the graph does not run.
    std::chrono::milliseconds drainPeriod{10};
    /// One round of a blocking fill waiting for a packet; a packet's arrival ends
    /// the wait at once when the session tells of it.
    std::chrono::milliseconds blockingPoll{5};
};

/// The jitter queue of the network source: turns the packets of a session into
/// samples of one or more 20 ms packets, repeats the last packet over a short
/// gap and conceals a longer one, and drains the session while the graph does
/// not run, so that a paused receiver does not build up seconds of delay.
///
/// The session is borrowed: whoever attaches it detaches it before it goes away.
/// While a session is attached a drain thread of this object runs.
class VoIPSourceQueue {
public:
    /// Real packets repeated over a gap before concealment starts.
    static constexpr int kRepeatLimit = 3;
    /// Packets waiting while the graph does not run beyond which the queue is drained.
    static constexpr int kFlushThreshold = 50;
    /// Rounds a blocking fill waits for a packet before it conceals.
    static constexpr int kBlockingRounds = 12;
    /// Rounds of waiting that one received packet makes up for in a blocking fill.
    static constexpr int kRoundsPerPacket = 4;
    /// Bytes of the largest packet the links carry: 20 ms of A-law.
    static constexpr std::size_t kMaxPacketBytes = 160;
    static constexpr std::chrono::nanoseconds kPacketDuration = std::chrono::milliseconds(20);

    enum class GraphState { Stopped, Paused, Running };

    struct Sample {
        enum class Status {
            Filled,
            EndOfStream,  ///< no session is attached
            Interrupted,  ///< a blocking fill was woken by interrupt()
            UnknownType,  ///< the session's payload code has no packet size
        };
        Status status = Status::EndOfStream;
        std::size_t bytes = 0;
        int packets = 0;  ///< 20 ms packets the sample stands for
        int dataType = VoIPDataType::Undefined;
        std::chrono::nanoseconds start{0};
        std::chrono::nanoseconds duration{0};
    };

    explicit VoIPSourceQueue(int packetsPerSample = platform::kPacketsPerSample, VoIPSourceTiming timing = {},
                             std::uint32_t seed = std::random_device{}());
    ~VoIPSourceQueue();
    VoIPSourceQueue(const VoIPSourceQueue&) = delete;
    VoIPSourceQueue& operator=(const VoIPSourceQueue&) = delete;

    /// Attaches a session (null detaches it), wakes a waiting blocking fill and
    /// starts or stops the drain thread. Never called from the drain thread.
    void setSession(VoIPSession* session);
    VoIPSession* session() const;
    /// The attached session's payload code; nothing without a session.
    std::optional<int> sessionDataType() const;
    /// A blocking fill waits for a packet (relay to the air) instead of
    /// repeating and concealing at once (listening).
    void setBlocking(bool blocking);
    bool blocking() const;
    /// Sets or clears the drain flag; false, and nothing changed, without a session.
    bool setFlush(bool flush);
    bool flush() const;
    void setGraphState(GraphState state);

    /// Start of play: the next sample starts at time 0.
    void restart();
    /// Wakes a waiting blocking fill, which returns Interrupted, and makes later
    /// blocking fills return at once until resume().
    void interrupt();
    void resume();

    /// Bytes a sample can hold: the out buffer of fill() needs this many.
    std::size_t sampleBytes() const noexcept { return packetsPerSample_ * kMaxPacketBytes; }
    /// Fills `out` with the next sample. A non-blocking fill never waits.
    Sample fill(std::span<std::uint8_t> out);

private:
    enum class Round { Done, Restart, Interrupted };

    Sample fillNonBlocking(std::span<std::uint8_t> out, const VoIPDataType& type);
    Round fillBlocking(std::unique_lock<std::mutex>& lock, std::span<std::uint8_t> out, Sample& sample);
    // Fills the whole sample with concealment in the payload of `sample.dataType`.
    void concealAll(std::span<std::uint8_t> out, Sample& sample);
    VoIPPackagePtr takePacket();
    std::size_t keepAsLast(const VoIPPackage& package, std::span<std::uint8_t> slot);
    static void onArrival(void* self);
    void drainLoop(std::stop_token stop);
    void drainOnce();

    const std::size_t packetsPerSample_;
    const VoIPSourceTiming timing_;

    std::mutex controlMutex_;  // serialises attaching and the drain thread's start and stop
    std::jthread drain_;       // guarded by controlMutex_

    mutable std::mutex mutex_;  // everything below
    std::condition_variable fillWake_;
    std::condition_variable_any drainWake_;
    VoIPSession* session_ = nullptr;
    std::uint64_t attachments_ = 0;  // counts setSession calls, so a waiting fill sees a change
    std::uint64_t arrivals_ = 0;     // counts the session's arrival notices
    bool blocking_ = false;
    bool flush_ = false;
    bool interrupted_ = false;
    GraphState state_ = GraphState::Stopped;
    std::chrono::nanoseconds streamTime_{0};
    VoIPPackagePtr pending_;                 // taken but not yet placed: it did not fit the last sample
    std::vector<std::uint8_t> lastPayload_;  // empty until the first real packet
    int repeats_ = 0;
    LossConcealer concealer_;
};

}  // namespace nox::voipsrc
