/*
 * Sends audio from a shared tee to one gateway: a framer cuts it into 20 ms buffers, an encoder
 * codes them and a network sink passes them to the session. A branch either owns its channel and
 * session or borrows them; only an owning one keys PTT, listens for channel notices and
 * reconnects. start and stop just record a wish that a sender thread delivers, and a second thread
 * waits for notice of a lost link. The owner's watch then finds testConnection false and calls
 * reconnect, which logs in again, rebuilds the elements if the payload changed and renews the PTT
 * wish. Requests are serialised by the branch's graph lock.
 */
#include "nox/VoIPRenderer.h"
#include "nox/MediaElements.h"

#include <arpa/inet.h>
#include <gst/gst.h>

#include <string>

#include "audio/BranchPeriods.h"
#include "audio/GraphParts.h"
#include "link/LoginHandshake.h"
#include "link/NoxVoIPCommStream.h"
#include "nox/TrustStore.h"
#include "nox/VoIPSession.h"
#include "wire/RecordLayouts.h"

GST_DEBUG_CATEGORY_STATIC(nox_branch_debug);
#define GST_CAT_DEFAULT nox_branch_debug

namespace nox {

namespace audio {

namespace {

std::mutex factoryMutex;
ChannelFactory replacedFactory;

}  // namespace

// Hands out a copy, so replacing the factory does not disturb a connection being made with the
// earlier one.
ChannelFactory branchChannelFactory() {
    std::lock_guard lock(factoryMutex);
    return replacedFactory ? replacedFactory : commandChannelFactory(TrustStore::global());
}

// An empty factory brings the default back.
void setBranchChannelFactory(ChannelFactory factory) {
    std::lock_guard lock(factoryMutex);
    replacedFactory = std::move(factory);
}

}  // namespace audio

namespace {

using Clock = std::chrono::steady_clock;
using audio::BranchPeriods;
using audio::freeName;

/// The sink's name in the graph; a second branch's sink takes a numbered one.
constexpr const char* kSinkName = "Nox VoIPRenderer";
constexpr const char* kSplitterName = "Packet Framer";
/// One packet a buffer leaves the sink: the gateway takes packets of exactly one
/// packet time, while captures and the network source hand on buffers of their own size.
constexpr int kPacketsPerSecond = 50;
/// The narrowband quality whose frames are the 20 bytes the gateway expects.
constexpr int kSpeexQuality = 4;

struct Encoder {
    const char* factory;
    const char* name;
};

/// The encoder of each payload; null for a payload no branch can send.
const Encoder* encoderFor(std::int32_t dataType) {
    static constexpr Encoder kAlaw{media::AlawEncoder.factory, "CCITT A-Law Coder"};
    static constexpr Encoder kGsm{media::GsmEncoder.factory, "Nox GSM Coder"};
    static constexpr Encoder kSpeex{media::SpeexEncoder.factory, "Nox Speex Coder"};
    switch (dataType) {
        case VoIPDataType::Alaw:
            return &kAlaw;
        case VoIPDataType::Gsm:
            return &kGsm;
        case VoIPDataType::Speex:
            return &kSpeex;
        default:
            return nullptr;
    }
}

void initDebugCategory() {
    static std::once_flag once;
    std::call_once(once, [] { GST_DEBUG_CATEGORY_INIT(nox_branch_debug, "noxbranch", 0, "Orca Link renderer branches"); });
}

// The encoder's stream headers (Speex) describe the stream to a file reader; the
// gateway takes only frames.
GstPadProbeReturn dropHeaders(GstPad*, GstPadProbeInfo* info, gpointer) {
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    return buffer && GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_HEADER) ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

std::string nameOf(GstElement* element) {
    if (!element) return {};
    gchar* name = gst_object_get_name(GST_OBJECT(element));
    std::string result = name ? name : "";
    g_free(name);
    return result;
}

}  // namespace

// The delegated constructor works on raw pointers; ownership moves into the members only in the
// body, once they have been read.
VoIPRenderer::VoIPRenderer(std::string login, std::string password, std::unique_ptr<CommandChannel> channel,
                           std::unique_ptr<VoIPSession> session, BranchOwner& owner, GstElement* pipeline,
                           GstElement* tee, int teePad)
    : VoIPRenderer(std::move(login), std::move(password), channel.get(), session.get(), true, owner, pipeline, tee,
                   teePad) {
    ownedChannel_ = std::move(channel);
    ownedSession_ = std::move(session);
}

VoIPRenderer::VoIPRenderer(std::string login, std::string password, CommandChannel& channel, VoIPSession& session,
                           BranchOwner& owner, GstElement* pipeline, GstElement* tee, int teePad)
    : VoIPRenderer(std::move(login), std::move(password), &channel, &session, false, owner, pipeline, tee, teePad) {}

VoIPRenderer::VoIPRenderer(std::string login, std::string password, CommandChannel* channel, VoIPSession* session,
                           bool ownLink, BranchOwner& owner, GstElement* pipeline, GstElement* tee, int teePad)
    : VoIPController(std::move(login), std::move(password), nullptr, session, audio::identityOf(channel),
                     session ? session->getDataType().getDataType() : VoIPDataType::Undefined),
      ownLink_(ownLink),
      owner_(owner),
      pipeline_(pipeline ? GST_ELEMENT(gst_object_ref(pipeline)) : nullptr),
      tee_(tee ? GST_ELEMENT(gst_object_ref(tee)) : nullptr),
      teePadIndex_(teePad),
      channel_(channel) {
    initDebugCategory();
    // The thread starts as the last step of construction and sleeps until requestPtt or renewPtt
    // leaves something pending.
    if (ownLink_) pttSender_ = std::jthread([this](std::stop_token stop) { sendPttUntilSettled(stop); });
}

// PTT is released while the channel still works, then cancel closes the channel to end a request
// in progress. The sender is joined before the graph lock is taken, because sendPtt needs that
// lock and the join would otherwise never return. dropLink detaches the session from the sink
// before destroying it, and the elements follow.
VoIPRenderer::~VoIPRenderer() {
    try {
        if (ownLink_ && isInitialized()) {
            stop();
            awaitPttReleased(Clock::now() + std::chrono::milliseconds(BranchPeriods::pttReleaseMs.load()));
        }
        setBroken();
        cancel();
        pttSender_ = {};  // stops and joins: a request in progress ended with the channel
        {
            ScopedLock lock(graphLock());
            endChannelWorker();
            dropLink();
        }
        dropElements();
    } catch (...) {
        // Teardown goes on; nothing here may leave the destructor.
    }
    if (tee_) gst_object_unref(tee_);
    if (pipeline_) gst_object_unref(pipeline_);
}

// A failed branch also gives up its link: an owned channel is closed and destroyed, a borrowed one
// merely forgotten.
bool VoIPRenderer::init() {
    if (buildGraph()) return true;
    {
        ScopedLock lock(graphLock());
        dropLink();
    }
    setGraphState(kGraphStateUnknown);
    return false;
}

// Serves both init and rebuildGraph. The session has to be in place, as its payload picks the
// encoder, and a failure past the checks takes back whatever was built, so the shared pipeline
// keeps no half branch.
bool VoIPRenderer::buildGraph() {
    if (isInitialized() || !session() || !channel_ || !pipeline_ || !tee_ || teePadIndex_ < 0) return false;
    const Encoder* kind = encoderFor(session()->getDataType().getDataType());
    if (!kind) {
        GST_WARNING("no branch sends payload %d", session()->getDataType().getDataType());
        return false;
    }
    // The branch keeps a reference of its own to each element, in the graph or not.
    splitter_ = gst_element_factory_make("audiobuffersplit", freeName(pipeline_, kSplitterName).c_str());
    if (splitter_) gst_object_ref_sink(splitter_);
    encoder_ = gst_element_factory_make(kind->factory, freeName(pipeline_, kind->name).c_str());
    if (encoder_) gst_object_ref_sink(encoder_);
    sink_ = gst_element_factory_make(media::NetworkSink.factory, freeName(pipeline_, kSinkName).c_str());
    if (sink_) gst_object_ref_sink(sink_);
    if (!splitter_ || !encoder_ || !sink_) {
        GST_WARNING("no element for the branch's %s",
                    !splitter_ ? "audiobuffersplit" : encoder_ ? "network sink" : kind->factory);
        dropElements();
        return false;
    }
    // A remainder shorter than a packet (at a gap or the end) is dropped, never sent short.
    GValue duration = G_VALUE_INIT;
    g_value_init(&duration, GST_TYPE_FRACTION);
    // 1/50 s is 20 ms: at 8000 Hz a buffer holds 160 samples, which A-law codes into the 160 bytes
    // of one packet.
    gst_value_set_fraction(&duration, 1, kPacketsPerSecond);
    g_object_set_property(G_OBJECT(splitter_), "output-buffer-duration", &duration);
    g_value_unset(&duration);
    g_object_set(splitter_, "strict-buffer-size", TRUE, nullptr);
    if (session()->getDataType().getDataType() == VoIPDataType::Speex) {
        g_object_set(encoder_, "quality", static_cast<gfloat>(kSpeexQuality), nullptr);
        GstPad* coded = gst_element_get_static_pad(encoder_, "src");
        // The probe lives on the encoder's pad and goes with it, so a rebuild for another payload
        // has nothing to remove.
        gst_pad_add_probe(coded, GST_PAD_PROBE_TYPE_BUFFER, dropHeaders, nullptr, nullptr);
        gst_object_unref(coded);
    }
    // In a live graph a sink that waits for its first buffer holds every change
    // to running; a branch may go a while without one.
    g_object_set(sink_, "async", FALSE, nullptr);
    // Elements have to share a bin before GStreamer links them, so the adds come before the links.
    if (!gst_bin_add(GST_BIN(pipeline_), splitter_) || !gst_bin_add(GST_BIN(pipeline_), encoder_) ||
        !gst_bin_add(GST_BIN(pipeline_), sink_)) {
        dropElements();
        return false;
    }
    // An index of 3 asks for pad src_3. A rebuild asks for the same name again, so
    // releaseTeeOutput must have given it back first.
    const std::string padName = "src_" + std::to_string(teePadIndex_);
    GstPadTemplate* templ = gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(tee_), "src_%u");
    teeOutput_ = templ ? gst_element_request_pad(tee_, templ, padName.c_str(), nullptr) : nullptr;
    GstPad* splitterInput = gst_element_get_static_pad(splitter_, "sink");
    const bool fed = teeOutput_ && splitterInput && GST_PAD_LINK_SUCCESSFUL(gst_pad_link(teeOutput_, splitterInput)) &&
                     gst_element_link(splitter_, encoder_);
    if (splitterInput) gst_object_unref(splitterInput);
    if (!fed) {
        GST_WARNING("tee output %s cannot feed the branch", padName.c_str());
        dropElements();
        return false;
    }
    // The sink receives its session before the link that could bring it a buffer, and loses it
    // again if that link fails.
    attachSession(session());
    if (!gst_element_link(encoder_, sink_)) {
        attachSession(nullptr);
        dropElements();
        return false;
    }
    // New elements start in the NULL state even in a running pipeline. They are raised from the
    // sink upwards, so an element that begins to push finds the next one ready.
    for (GstElement* element : {sink_, encoder_, splitter_}) gst_element_sync_state_with_parent(element);
    // Kept for reconnect, which compares it with the payload of the next session.
    setDataType(session()->getDataType().getDataType());
    setInitialized(true);
    if (ownLink_) {
        channel_->setAsyncPacketsSink(this);
        startChannelWorker();
    }
    return true;
}

// Copes with a branch built only in part, and a second call finds null pointers and does nothing.
void VoIPRenderer::dropElements() {
    releaseTeeOutput();
    for (GstElement** element : {&splitter_, &encoder_, &sink_}) {
        if (!*element) continue;
        audio::takeOutOfBin(pipeline_, *element);
        gst_object_unref(*element);
        *element = nullptr;
    }
}

void VoIPRenderer::releaseTeeOutput() {
    if (!teeOutput_) return;
    audio::unlinkPad(teeOutput_);
    // Giving the pad back to the tee does not drop the reference that came with the request, so
    // the unref below is needed too.
    if (tee_) gst_element_release_request_pad(tee_, teeOutput_);
    gst_object_unref(teeOutput_);
    teeOutput_ = nullptr;
}

// Takes the branch out of use but keeps its channel and session, unlike dropLink. Clearing the
// initialized flag makes testConnection and sendPtt refuse; the channel stops delivering before
// its worker is joined, and the sink lets go of the session before it is dropped.
void VoIPRenderer::removeFilters() {
    setInitialized(false);
    if (ownLink_ && channel_) channel_->setAsyncPacketsSink(nullptr);
    endChannelWorker();
    attachSession(nullptr);
    dropElements();
}

// reconnect reaches this through the owner, which holds the pipeline's locks. The new channel and
// session must already be set, because buildGraph reads the payload and registers for notices.
bool VoIPRenderer::rebuildGraph() {
    removeFilters();
    return buildGraph();
}

void VoIPRenderer::detachFromGraph() {
    // The elements stay the branch's until it goes: a reconnection in progress may
    // still hand them a session.
    releaseTeeOutput();
    for (GstElement* element : {splitter_, encoder_, sink_}) audio::takeOutOfBin(pipeline_, element);
}

// The sink is handed a bare pointer, so null has to be set before the session is destroyed.
void VoIPRenderer::attachSession(VoIPSession* session) {
    if (sink_) g_object_set(sink_, "session", static_cast<gpointer>(session), nullptr);
}

std::string VoIPRenderer::encoderName() const { return nameOf(encoder_); }
std::string VoIPRenderer::sinkName() const { return nameOf(sink_); }

// PTT.

bool VoIPRenderer::start() {
    requestPtt(true);
    // Tells whether the link could carry the wish, not whether the server agreed; the request is
    // made later on the sender thread.
    return ownLink_ && connected_.load() && !isBroken();
}

bool VoIPRenderer::stop() {
    requestPtt(false);
    return ownLink_ && connected_.load() && !isBroken();
}

bool VoIPRenderer::pause() { return stop(); }

bool VoIPRenderer::isPttWanted() const {
    std::lock_guard lock(pttMutex_);
    return pttWanted_;
}

void VoIPRenderer::requestPtt(bool on) {
    {
        std::lock_guard lock(pttMutex_);
        // The wish is kept even while the link is down, so renewPtt finds it after a reconnection.
        // Only the latest counts: on, off, on before the sender wakes leads to a single request,
        // for on.
        pttWanted_ = on;
        // Only a live link of the branch's own carries the wish to the server; a
        // reconnection keys it again when it is still wanted.
        if (ownLink_ && connected_.load() && !isBroken()) pttPending_ = true;
    }
    pttChanged_.notify_all();
}

void VoIPRenderer::renewPtt() {
    {
        // The wish is read and handed on under one lock: a stop meanwhile is never
        // overtaken by a start made from the wish it replaced.
        std::lock_guard lock(pttMutex_);
        if (!pttWanted_ || !ownLink_ || !connected_.load() || isBroken()) return;
        pttPending_ = true;
    }
    pttChanged_.notify_all();
}

// pttRemote_ holds what the server last confirmed: 1 for on, 0 for off, -1 for unknown. The mutex
// is let go during sendPtt, which waits for the graph lock and for an answer, so start and stop
// never block on the network; pttSending_ marks that gap for awaitPttReleased.
void VoIPRenderer::sendPttUntilSettled(std::stop_token stop) {
    std::unique_lock lock(pttMutex_);
    while (!stop.stop_requested()) {
        pttChanged_.wait(lock, stop, [this] { return pttPending_; });
        if (stop.stop_requested()) break;
        pttPending_ = false;
        const bool wanted = pttWanted_;
        if (pttRemote_ == static_cast<int>(wanted)) continue;
        pttSending_ = true;
        lock.unlock();
        const bool confirmed = sendPtt(wanted);
        lock.lock();
        pttSending_ = false;
        // -1 equals neither wish, so the next one is sent whatever it is. A failed request is not
        // repeated by itself.
        pttRemote_ = confirmed ? static_cast<int>(wanted) : -1;
        // A wish that changed meanwhile is served next, in order.
        if (pttWanted_ != wanted) pttPending_ = true;
        pttChanged_.notify_all();
    }
}

// The graph lock keeps this exchange apart from those of testConnection and reconnect on the same
// channel. Anything but an Ack counts as unconfirmed.
bool VoIPRenderer::sendPtt(bool on) {
    ScopedLock lock(graphLock());
    if (!(connected_.load() || !ownLink_) || !isInitialized() || isBroken() || cancelled_.load() || !channel_ ||
        !channel_->isConnected()) {
        return false;
    }
    const Packet reply = requestAnswer(*channel_, wire::makePacket(RecordType::SetPtt, SetPtt{on ? 1 : 0}));
    return reply.header.type == RecordType::Ack;
}

bool VoIPRenderer::awaitPttReleased(Clock::time_point deadline) {
    std::unique_lock lock(pttMutex_);
    return pttChanged_.wait_until(lock, deadline, [this] {
        const bool settled = !pttWanted_ && !pttPending_ && !pttSending_;
        // An unknown server state passes as released, since only a confirmed 1 means PTT is still
        // on. A lost or cancelled link ends the wait with true as well, as no answer can come;
        // false means the deadline passed.
        return (settled && pttRemote_ != 1) || !connected_.load() || cancelled_.load();
    });
}

// The channel and its notices.

void VoIPRenderer::onIncommingPacket(const Packet& packet) {
    {
        // The packet is only copied into the queue, so the thread that delivers it is not held up
        // by what the worker does.
        std::lock_guard lock(queueMutex_);
        queue_.push_back(packet);
    }
    queueEvent_.notify_all();
}

void VoIPRenderer::startChannelWorker() {
    // The old worker is gone before the queue is emptied, so a ConnectionLost left from the
    // previous link cannot bring the new one down. connected_ is set before the thread starts
    // because its loop tests it.
    endChannelWorker();
    {
        std::lock_guard lock(queueMutex_);
        queue_.clear();
    }
    connected_.store(true);
    channelWorker_ = std::jthread([this](std::stop_token stop) { runChannelWorker(stop); });
}

// Joins the worker, so the worker itself must not call it. Callers may hold the graph lock, which
// the worker never takes.
void VoIPRenderer::endChannelWorker() {
    if (!channelWorker_.joinable()) return;
    channelWorker_.request_stop();
    queueEvent_.notify_all();
    channelWorker_.join();
    channelWorker_ = {};
}

void VoIPRenderer::runChannelWorker(std::stop_token stop) {
    std::unique_lock lock(queueMutex_);
    while (!stop.stop_requested() && connected_.load()) {
        queueEvent_.wait(lock, stop, [this] { return !queue_.empty(); });
        while (!queue_.empty()) {
            const Packet packet = queue_.front();
            queue_.pop_front();
            if (packet.header.type != RecordType::ConnectionLost) continue;  // a branch has no use for notices
            queue_.clear();
            // The worker only reports the loss and ends. Reconnecting is left to the watch, whose
            // next testConnection fails on this flag.
            connected_.store(false);
            pttChanged_.notify_all();
            return;
        }
    }
}

// Asks the gateway a question and holds the graph lock until the answer. A failed exchange marks
// the link as down and ends the worker, which leaves the branch ready for reconnect.
bool VoIPRenderer::testConnection() {
    ScopedLock lock(graphLock());
    if (!(connected_.load() || !ownLink_) || !isInitialized() || isBroken() || cancelled_.load() || !channel_ ||
        !channel_->isConnected()) {
        return false;
    }
    const Packet reply =
        requestAnswer(*channel_, wire::makePacket(RecordType::SerialGetParamsReq, SerialGetParamsReq{255}));
    // A refusal proves the link alive just as well as an acceptance.
    if (reply.header.type == RecordType::Ack || reply.header.type == RecordType::Deny) return true;
    setGraphState(kGraphStateUnknown);
    connected_.store(false);
    if (ownLink_) channel_->setAsyncPacketsSink(nullptr);
    endChannelWorker();
    pttChanged_.notify_all();
    return false;
}

// Final, since nothing clears the flag. It avoids the graph lock, which a request or reconnection
// may hold for long, and ends that work by closing the channel. The flag is raised before
// linkMutex_ is taken, so a reconnection that publishes its channel under that mutex either has it
// closed here or finds the flag set.
void VoIPRenderer::cancel() {
    cancelled_.store(true);
    {
        std::lock_guard lock(linkMutex_);
        if (channel_ && ownLink_) channel_->close();
    }
    pttChanged_.notify_all();
}

void VoIPRenderer::dropLink() {
    attachSession(nullptr);
    if (ownLink_ && channel_) channel_->setAsyncPacketsSink(nullptr);
    std::unique_ptr<CommandChannel> oldChannel;
    {
        // channel_ becomes null under the mutex that cancel uses, so cancel can never close a
        // channel that is being destroyed. The closing itself happens outside it.
        std::lock_guard lock(linkMutex_);
        oldChannel = std::move(ownedChannel_);
        channel_ = nullptr;
    }
    if (oldChannel) oldChannel->close();
    oldChannel.reset();
    ownedSession_.reset();
    setSession(nullptr);
    connected_.store(false);
}

// Leaves channel_ null, so after a failed connection or login the next testConnection fails too
// and the watch tries again.
bool VoIPRenderer::giveUp() {
    dropLink();
    setGraphState(kGraphStateUnknown);
    return false;
}

// Holds the branch's graph lock from start to end, and rebuildBranch takes the owner's locks
// inside it. A thread holding the owner's graph lock must therefore not wait for this one.
bool VoIPRenderer::reconnect() {
    ScopedLock lock(graphLock());
    if (!isInitialized() || isBroken() || cancelled_.load() || !ownLink_) return giveUp();

    if (channel_) channel_->setAsyncPacketsSink(nullptr);
    endChannelWorker();
    dropLink();
    {
        std::lock_guard pttLock(pttMutex_);
        pttRemote_ = -1;  // a new login starts with the server's PTT off
    }

    const GatewayIdentity& gateway = this->gateway();
    in_addr address{};
    address.s_addr = htonl(gateway.address);
    const auto began = Clock::now();
    std::unique_ptr<CommandChannel> channel = audio::branchChannelFactory()(address, gateway.port, gateway.ssl);
    // A connection that took longer than the limit is closed even though it succeeded.
    const bool slow = Clock::now() - began > std::chrono::milliseconds(BranchPeriods::connectLimitMs.load());
    if (!channel || !channel->isConnected() || slow) {
        if (channel) channel->close();
        return giveUp();
    }
    {
        std::lock_guard linkLock(linkMutex_);
        if (cancelled_.load()) {
            channel->close();
            return giveUp();
        }
        channel_ = channel.get();
        ownedChannel_ = std::move(channel);
    }

    // The login runs outside linkMutex_, so cancel can close the published channel and cut it
    // short; the flag is tested again afterwards for that reason.
    UserLink link = connectUserLink(*channel_, login(), password(), address, true);
    if (link.result != HandshakeResult::Done || cancelled_.load()) return giveUp();
    ownedSession_ = std::move(link.session);
    setSession(ownedSession_.get());

    const std::int32_t payload = ownedSession_->getDataType().getDataType();
    // The encoder is tied to its payload, so a change from A-law to GSM needs new elements, and
    // the owner has to halt the shared pipeline for that. buildGraph then registers for notices
    // and starts the worker itself, which is why only the other path does so here.
    if (payload != dataType()) {
        GST_INFO("%s:%u now sends payload %d instead of %d: the branch is rebuilt", login().c_str(), gateway.port,
                 payload, dataType());
        if (!owner_.rebuildBranch(*this)) return giveUp();
    } else {
        attachSession(ownedSession_.get());
        channel_->setAsyncPacketsSink(this);
        startChannelWorker();
    }
    // Keys PTT again if it is still wanted, which needs connected_ to be set by the new worker's
    // start.
    renewPtt();
    return true;
}

}  // namespace nox
