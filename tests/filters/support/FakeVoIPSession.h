#pragma once

// A session without a network for the tests of the network filters: packets are
// queued by the test, sent packets are recorded. Thread-safe, as the source's
// drain thread calls it too.

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "nox/RtpVoIPPackage.h"
#include "nox/VoIPSession.h"

namespace nox::test {

class FakeVoIPSession final : public VoIPSession {
public:
    struct Sent {
        unsigned int timestamp;
        std::vector<std::uint8_t> payload;
    };

    explicit FakeVoIPSession(VoIPDataType::DataType type = VoIPDataType::Alaw) { setDataType(VoIPDataType(type)); }

    /// Queues one received packet; an empty payload makes an empty package.
    /// Queues one received packet, as the session's own thread does, and tells of it.
    void queue(const std::vector<std::uint8_t>& payload) {
        {
            std::lock_guard lock(mutex_);
            waiting_.push_back(payload);
        }
        noticeArrival();
    }
    /// Queues `count` packets of `size` bytes; packet i is filled with the byte i.
    void queuePackets(int count, std::size_t size) {
        for (int i = 0; i < count; ++i) queue(std::vector<std::uint8_t>(size, static_cast<std::uint8_t>(i)));
    }
    /// getData's call number `call` (from 1) answers with `payload`, whatever waits.
    void deliverOnCall(int call, const std::vector<std::uint8_t>& payload) {
        std::lock_guard lock(mutex_);
        scheduled_[call] = payload;
    }
    void setCurrentTimestamp(unsigned int timestamp) {
        std::lock_guard lock(mutex_);
        currentTimestamp_ = timestamp;
    }

    int waiting() const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(waiting_.size());
    }
    int flushes() const {
        std::lock_guard lock(mutex_);
        return flushes_;
    }
    int countQueries() const {
        std::lock_guard lock(mutex_);
        return countQueries_;
    }
    std::vector<Sent> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }

    VoIPPackage* getData(unsigned int) override {
        std::lock_guard lock(mutex_);
        ++getDataCalls_;
        std::vector<std::uint8_t> payload;
        if (auto it = scheduled_.find(getDataCalls_); it != scheduled_.end()) {
            payload = it->second;
        } else if (!waiting_.empty()) {
            payload = std::move(waiting_.front());
            waiting_.pop_front();
        } else {
            return nullptr;
        }
        return new RtpVoIPPackage(payload.data(), static_cast<unsigned int>(payload.size()), sequence_++);
    }
    void flushData() override {
        std::lock_guard lock(mutex_);
        waiting_.clear();
        ++flushes_;
    }
    int getPacketsCount() override {
        std::lock_guard lock(mutex_);
        ++countQueries_;
        return static_cast<int>(waiting_.size());
    }
    void putData(unsigned int timestamp, const std::uint8_t* data, int length) override {
        std::lock_guard lock(mutex_);
        sent_.push_back({timestamp, std::vector<std::uint8_t>(data, data + length)});
    }
    unsigned int getFirstTimestamp() override { return 0; }
    int getClockRate() override { return getDataType().getClockRate(); }
    bool addDestination(in_addr, int) override { return true; }
    bool remDestination(in_addr, int) override { return true; }
    unsigned int getCurrentTimestamp() override {
        std::lock_guard lock(mutex_);
        return currentTimestamp_;
    }
    void startRunning() override {}
    bool isRunning() override { return true; }

private:
    mutable std::mutex mutex_;
    std::deque<std::vector<std::uint8_t>> waiting_;
    std::map<int, std::vector<std::uint8_t>> scheduled_;
    std::vector<Sent> sent_;
    int getDataCalls_ = 0;
    int flushes_ = 0;
    int countQueries_ = 0;
    unsigned int currentTimestamp_ = 0;
    std::uint16_t sequence_ = 0;
};

}  // namespace nox::test
