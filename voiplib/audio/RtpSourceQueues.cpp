/*
 * Sorts arriving packets into one queue per source and serves readers from the earliest-listed
 * source that has any. push finds or adds the source, makes room in its queue and appends; the
 * reading calls look up the first non-empty source afresh, so successive calls can land on
 * different sources. Each path that adds or removes packets changes the source's byte count and
 * bytes_ by the same amount, which keeps the total equal to the sum over the sources.
 */
#include "audio/RtpSourceQueues.h"

#include <algorithm>
#include <utility>

namespace nox::audio {

namespace {

RtpQueueLimits atLeastOne(RtpQueueLimits limits) {
    // A packet limit of zero would keep the loop in push running on an empty queue, where there is
    // no front to drop.
    limits.packetsPerSource = std::max<std::size_t>(limits.packetsPerSource, 1);
    limits.bytesPerSource = std::max<std::size_t>(limits.bytesPerSource, 1);
    limits.sources = std::max<std::size_t>(limits.sources, 1);
    return limits;
}

}  // namespace

RtpSourceQueues::RtpSourceQueues(const RtpQueueLimits& limits) : limits_(atLeastOne(limits)) {}

void RtpSourceQueues::push(std::uint32_t ssrc, std::unique_ptr<RtpVoIPPackage> package) {
    const std::size_t size = package->getDataCount();
    if (size > limits_.bytesPerSource) return;
    Source* source = findSource(ssrc);
    if (!source) source = addSource(ssrc);
    if (!source) return;
    // Ends at an empty queue at the latest, since size alone fits. With a 480-byte limit and three
    // 160-byte packets waiting, a fourth drops one: 320 + 160 fits.
    while (source->packets.size() >= limits_.packetsPerSource || source->bytes + size > limits_.bytesPerSource)
        dropOldest(*source);
    source->packets.push_back(std::move(package));
    source->bytes += size;
    bytes_ += size;
}

std::unique_ptr<RtpVoIPPackage> RtpSourceQueues::popFirst() {
    Source* source = firstWithData();
    if (!source) return nullptr;
    std::unique_ptr<RtpVoIPPackage> package = std::move(source->packets.front());
    source->packets.pop_front();
    source->bytes -= package->getDataCount();
    bytes_ -= package->getDataCount();
    return package;
}

std::size_t RtpSourceQueues::countFirst() const {
    const Source* source = firstWithData();
    return source ? source->packets.size() : 0;
}

void RtpSourceQueues::flushFirst() {
    if (Source* source = firstWithData()) clear(*source);
}

void RtpSourceQueues::dropOldest(Source& source) {
    const std::size_t size = source.packets.front()->getDataCount();
    source.packets.pop_front();
    source.bytes -= size;
    bytes_ -= size;
}

void RtpSourceQueues::clear(Source& source) {
    bytes_ -= source.bytes;
    source.bytes = 0;
    source.packets.clear();
}

RtpSourceQueues::Source* RtpSourceQueues::findSource(std::uint32_t ssrc) {
    auto found =
        std::find_if(sources_.begin(), sources_.end(), [ssrc](const Source& s) { return s.ssrc == ssrc; });
    return found == sources_.end() ? nullptr : &*found;
}

RtpSourceQueues::Source* RtpSourceQueues::addSource(std::uint32_t ssrc) {
    if (sources_.size() >= limits_.sources) {
        auto idle =
            std::find_if(sources_.begin(), sources_.end(), [](const Source& s) { return s.packets.empty(); });
        if (idle == sources_.end()) return nullptr;
        // An idle source holds no bytes, so bytes_ stays right. If it sends again, it rejoins at
        // the back.
        sources_.erase(idle);
    }
    sources_.push_back(Source{ssrc, {}, 0});
    return &sources_.back();
}

const RtpSourceQueues::Source* RtpSourceQueues::firstWithData() const {
    auto found =
        std::find_if(sources_.begin(), sources_.end(), [](const Source& s) { return !s.packets.empty(); });
    return found == sources_.end() ? nullptr : &*found;
}

RtpSourceQueues::Source* RtpSourceQueues::firstWithData() {
    return const_cast<Source*>(std::as_const(*this).firstWithData());
}

}  // namespace nox::audio
