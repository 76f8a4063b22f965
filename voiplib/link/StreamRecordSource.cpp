/*
 * Reads exact byte counts from a stream under two limits: a record's first bytes get the idle
 * wait, and everything after them shares one deadline until beginRecord() is called.
 */
#include "link/StreamRecordSource.h"

#include <algorithm>

namespace nox {

namespace {

wire::ReadOutcome outcomeOf(IoStatus status) {
    switch (status) {
        case IoStatus::Ok:
            return wire::ReadOutcome::Complete;
        case IoStatus::TimedOut:
            return wire::ReadOutcome::TimedOut;
        case IoStatus::Closed:
            return wire::ReadOutcome::Closed;
        case IoStatus::Failed:
            break;
    }
    return wire::ReadOutcome::Failed;
}

}  // namespace

wire::ReadResult StreamRecordSource::readExactly(std::span<std::uint8_t> into) {
    const std::span<std::byte> bytes = std::as_writable_bytes(into);
    std::size_t done = 0;
    if (!begun_ && !bytes.empty()) {
        const ReadResult first = stream_.read(bytes, idleWait_);
        // begun_ stays false here, so after an idle time-out the next call again waits for a first
        // byte.
        if (first.status != IoStatus::Ok) return {outcomeOf(first.status), first.bytes};
        begun_ = true;
        // Runs from the first bytes, not from each call: with 5000 ms, a header that took 2000 ms
        // leaves 3000 ms for the body.
        deadline_ = SteadyClock::now() + recordTimeout_;
        done = first.bytes;
    }
    if (done < bytes.size()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - SteadyClock::now());
        const ReadResult rest = stream_.readExactly(bytes.subspan(done), std::max(left, std::chrono::milliseconds{0}));
        done += rest.bytes;
        if (rest.status != IoStatus::Ok) return {outcomeOf(rest.status), done};
    }
    return {wire::ReadOutcome::Complete, done};
}

}  // namespace nox
