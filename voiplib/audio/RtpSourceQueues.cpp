#include "audio/RtpSourceQueues.h"

#include <algorithm>
#include <utility>

namespace nox::audio {

RtpSourceQueues::RtpSourceQueues(std::size_t maxPacketsPerSource, std::size_t maxSources)
    : maxPacketsPerSource_(std::max<std::size_t>(maxPacketsPerSource, 1)),
      maxSources_(std::max<std::size_t>(maxSources, 1)) {}

void RtpSourceQueues::push(std::uint32_t ssrc, std::unique_ptr<RtpVoIPPackage> package) {
    Source* source = findSource(ssrc);
    if (!source) source = addSource(ssrc);
    if (!source) return;
    if (source->packets.size() >= maxPacketsPerSource_) source->packets.pop_front();
    source->packets.push_back(std::move(package));
}

std::unique_ptr<RtpVoIPPackage> RtpSourceQueues::popFirst() {
    Source* source = firstWithData();
    if (!source) return nullptr;
    std::unique_ptr<RtpVoIPPackage> package = std::move(source->packets.front());
    source->packets.pop_front();
    return package;
}

std::size_t RtpSourceQueues::countFirst() const {
    const Source* source = firstWithData();
    return source ? source->packets.size() : 0;
}

void RtpSourceQueues::flushFirst() {
    if (Source* source = firstWithData()) source->packets.clear();
}

RtpSourceQueues::Source* RtpSourceQueues::findSource(std::uint32_t ssrc) {
    auto found =
        std::find_if(sources_.begin(), sources_.end(), [ssrc](const Source& s) { return s.ssrc == ssrc; });
    return found == sources_.end() ? nullptr : &*found;
}

RtpSourceQueues::Source* RtpSourceQueues::addSource(std::uint32_t ssrc) {
    if (sources_.size() >= maxSources_) {
        auto idle =
            std::find_if(sources_.begin(), sources_.end(), [](const Source& s) { return s.packets.empty(); });
        if (idle == sources_.end()) return nullptr;
        sources_.erase(idle);
    }
    sources_.push_back(Source{ssrc, {}});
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
