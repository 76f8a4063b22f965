#include "VoIPSourceQueue.h"

#include <algorithm>
#include <exception>

namespace nox::voipsrc {

VoIPSourceQueue::VoIPSourceQueue(int packetsPerSample, VoIPSourceTiming timing, std::uint32_t seed)
    : packetsPerSample_(static_cast<std::size_t>(std::max(packetsPerSample, 1))), timing_(timing), concealer_(seed) {
    lastPayload_.reserve(sampleBytes());
}

VoIPSourceQueue::~VoIPSourceQueue() { setSession(nullptr); }

void VoIPSourceQueue::setSession(VoIPSession* session) {
    std::lock_guard control(controlMutex_);
    // A notice takes mutex_: the session is told without it.
    VoIPSession* previous = this->session();
    if (previous && previous != session) previous->setArrivalNotice(nullptr, this);
    if (session) session->setArrivalNotice(&VoIPSourceQueue::onArrival, this);
    {
        std::lock_guard lock(mutex_);
        session_ = session;
        ++attachments_;
        pending_.reset();  // it came from the session being replaced
    }
    fillWake_.notify_all();
    // The drain thread takes mutex_ on every round: it is joined without it.
    if (drain_.joinable()) {
        drain_.request_stop();
        drain_.join();
    }
    if (session) drain_ = std::jthread([this](std::stop_token stop) { drainLoop(stop); });
}

void VoIPSourceQueue::onArrival(void* self) {
    auto* queue = static_cast<VoIPSourceQueue*>(self);
    {
        std::lock_guard lock(queue->mutex_);
        ++queue->arrivals_;
    }
    queue->fillWake_.notify_all();
}

VoIPSession* VoIPSourceQueue::session() const {
    std::lock_guard lock(mutex_);
    return session_;
}

std::optional<int> VoIPSourceQueue::sessionDataType() const {
    std::lock_guard lock(mutex_);
    if (!session_) return std::nullopt;
    return session_->getDataType().getDataType();
}

void VoIPSourceQueue::setBlocking(bool blocking) {
    {
        std::lock_guard lock(mutex_);
        blocking_ = blocking;
        ++attachments_;  // a waiting fill starts over in the new mode
    }
    fillWake_.notify_all();
}

bool VoIPSourceQueue::blocking() const {
    std::lock_guard lock(mutex_);
    return blocking_;
}

bool VoIPSourceQueue::setFlush(bool flush) {
    std::lock_guard lock(mutex_);
    if (!session_) return false;
    flush_ = flush;
    return true;
}

bool VoIPSourceQueue::flush() const {
    std::lock_guard lock(mutex_);
    return flush_;
}

void VoIPSourceQueue::setGraphState(GraphState state) {
    std::lock_guard lock(mutex_);
    state_ = state;
}

void VoIPSourceQueue::restart() {
    std::lock_guard lock(mutex_);
    streamTime_ = std::chrono::nanoseconds{0};
}

void VoIPSourceQueue::interrupt() {
    {
        std::lock_guard lock(mutex_);
        interrupted_ = true;
    }
    fillWake_.notify_all();
}

void VoIPSourceQueue::resume() {
    std::lock_guard lock(mutex_);
    interrupted_ = false;
}

VoIPSourceQueue::Sample VoIPSourceQueue::fill(std::span<std::uint8_t> out) {
    out = out.first(std::min(out.size(), sampleBytes()));
    std::unique_lock lock(mutex_);
    Sample sample;
    for (;;) {
        if (!session_) {
            // The type belongs to the session: with none there is nothing to
            // conceal in, and the stream ends.
            concealer_.reset();
            return sample;
        }
        const VoIPDataType type = session_->getDataType();
        sample = Sample{};
        sample.dataType = type.getDataType();
        if (type.getPerPacketAudioSize() <= 0) {
            sample.status = Sample::Status::UnknownType;
            return sample;
        }
        try {
            if (!blocking_) {
                sample = fillNonBlocking(out, type);
            } else {
                const Round round = fillBlocking(lock, out, sample);
                if (round == Round::Restart) continue;
                if (round == Round::Interrupted) {
                    sample.status = Sample::Status::Interrupted;
                    return sample;
                }
            }
        } catch (const std::exception&) {
            // A session that fails mid-sample still leaves the graph fed.
            sample = Sample{};
            sample.dataType = type.getDataType();
            concealAll(out, sample);
        }
        break;
    }
    sample.status = Sample::Status::Filled;
    sample.start = streamTime_;
    sample.duration = sample.packets * kPacketDuration;
    streamTime_ += sample.duration;
    return sample;
}

VoIPSourceQueue::Sample VoIPSourceQueue::fillNonBlocking(std::span<std::uint8_t> out, const VoIPDataType& type) {
    Sample sample;
    sample.dataType = type.getDataType();
    for (std::size_t slot = 0; slot < packetsPerSample_; ++slot) {
        VoIPPackagePtr package = takePacket();
        if (!package) {
            if (slot > 0) break;  // what came fills the sample
            sample.packets = 1;
            if (!lastPayload_.empty() && repeats_ < kRepeatLimit) {
                // Bounded by the sample too, whatever size the caller hands in.
                const std::size_t length = std::min(lastPayload_.size(), out.size());
                std::copy_n(lastPayload_.begin(), length, out.begin());
                sample.bytes = length;
                ++repeats_;
            } else {
                sample.bytes = concealer_.conceal(sample.dataType, 1, out);
            }
            break;
        }
        if (slot > 0 && sample.bytes + package->getDataCount() > out.size()) {
            // Packets are laid one after another; one that does not fit waits
            // for the next sample rather than being cut or dropped.
            pending_ = std::move(package);
            break;
        }
        sample.bytes += keepAsLast(*package, out.subspan(sample.bytes));
        ++sample.packets;
    }
    return sample;
}

VoIPSourceQueue::Round VoIPSourceQueue::fillBlocking(std::unique_lock<std::mutex>& lock, std::span<std::uint8_t> out,
                                                    Sample& sample) {
    const std::uint64_t attachment = attachments_;
    int waits = 0;
    auto roundEnd = std::chrono::steady_clock::now() + timing_.blockingPoll;
    for (;;) {
        if (interrupted_) return Round::Interrupted;
        if (VoIPPackagePtr package = takePacket()) {
            const std::size_t length = keepAsLast(*package, out);
            sample.bytes = length;
            sample.packets = 1;
            // After a long wait the packet is doubled, so that the relay catches up.
            waits = std::max(waits - kRoundsPerPacket, 0);
            while (waits >= kRoundsPerPacket && static_cast<std::size_t>(sample.packets) < packetsPerSample_ &&
                   sample.bytes + length <= out.size()) {
                std::copy_n(out.begin(), length, out.begin() + static_cast<std::ptrdiff_t>(sample.bytes));
                sample.bytes += length;
                ++sample.packets;
                waits = std::max(waits - kRoundsPerPacket, 0);
            }
            return Round::Done;
        }
        const std::uint64_t seen = arrivals_;
        const bool woken = fillWake_.wait_until(lock, roundEnd, [&] {
            return interrupted_ || attachments_ != attachment || arrivals_ != seen;
        });
        if (interrupted_) return Round::Interrupted;
        if (attachments_ != attachment) return Round::Restart;
        if (woken) continue;  // a packet arrived within the round: it is taken at once
        roundEnd = std::chrono::steady_clock::now() + timing_.blockingPoll;
        if (state_ == GraphState::Paused) continue;  // a paused graph does not count as a gap
        if (++waits >= kBlockingRounds) {
            concealAll(out, sample);
            return Round::Done;
        }
    }
}

void VoIPSourceQueue::concealAll(std::span<std::uint8_t> out, Sample& sample) {
    sample.bytes = concealer_.conceal(sample.dataType, static_cast<int>(packetsPerSample_), out);
    sample.packets = static_cast<int>(packetsPerSample_);
}

VoIPPackagePtr VoIPSourceQueue::takePacket() {
    if (pending_) return std::move(pending_);
    for (;;) {
        VoIPPackagePtr package{session_->getData(session_->getFirstTimestamp())};
        // An empty payload carries no audio: it is dropped, and the next one is taken.
        if (!package || (package->getDataCount() > 0 && package->getData())) return package;
    }
}

std::size_t VoIPSourceQueue::keepAsLast(const VoIPPackage& package, std::span<std::uint8_t> slot) {
    // A payload longer than a whole sample is cut to it; nothing is written
    // beyond the sample or the copy of the last payload.
    const std::size_t length = std::min<std::size_t>({package.getDataCount(), slot.size(), sampleBytes()});
    std::copy_n(package.getData(), length, slot.begin());
    lastPayload_.assign(package.getData(), package.getData() + length);
    repeats_ = 0;
    concealer_.reset();
    return length;
}

void VoIPSourceQueue::drainLoop(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        drainOnce();
        drainWake_.wait_for(lock, stop, timing_.drainPeriod, [] { return false; });
    }
}

void VoIPSourceQueue::drainOnce() {
    if (!session_ || state_ == GraphState::Running) return;
    try {
        if (!flush_ && session_->getPacketsCount() > kFlushThreshold) flush_ = true;
        if (flush_) session_->flushData();
    } catch (const std::exception&) {
        // The next round tries again; the thread must not end on a session's failure.
    }
}

}  // namespace nox::voipsrc
