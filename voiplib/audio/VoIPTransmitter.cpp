/*
 * Relays the session's incoming packets through a decoder and high-pass filter into a tee, and in
 * recording mode can also write the audio to a WAV file. start(), pause() and stop() only leave a
 * request in one atomic slot; a worker thread started by init() polls it and makes the actual
 * change. transitionLock_ keeps those changes apart from branch changes, while recordMutex_ guards
 * what the recorder shares with other threads. A recording opens when the graph starts and closes
 * when it stops; a pause leaves it open until the inactivity period runs out.
 */
#include "nox/VoIPTransmitter.h"
#include "nox/MediaElements.h"

#include <arpa/inet.h>
#include <gst/gst.h>

#include <algorithm>
#include <functional>

#include "audio/BranchPeriods.h"
#include "audio/GraphParts.h"
#include "audio/PayloadDecoder.h"
#include "audio/RecordingFile.h"
#include "link/CommandChannel.h"
#include "nox/VoIPSession.h"

GST_DEBUG_CATEGORY_STATIC(nox_transmitter_debug);
#define GST_CAT_DEFAULT nox_transmitter_debug

namespace nox {

namespace {

using audio::BranchPeriods;

/// Polls of the running state before a start counts as failed.
constexpr int kRunPolls = 60;
/// The longest start delay kept, and so the longest a pause waits for play-out.
constexpr std::chrono::milliseconds kMaxStartDelay{1200};
/// Audio the recorder may hold while the disk is slow; beyond it the oldest goes.
constexpr guint64 kRecorderQueueTime = 2 * GST_SECOND;

// Indexes into recorder_, in the order in which audio passes; kParts in openRecorder() must list
// its factories in the same order.
enum RecorderPart { kQueue, kCoder, kWav, kFile };

// Zero or negative input gives 0, which inactiveTooLong() reads as no limit. The cast comes before
// the product to make it 64-bit: 3000000 s gives 3000000000 ms, too much for a signed 32-bit
// value.
std::int64_t periodOf(int seconds) { return seconds > 0 ? static_cast<std::int64_t>(seconds) * 1000 : 0; }

GstPadProbeReturn noteEndOfStream(GstPad*, GstPadProbeInfo* info, gpointer data) {
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS) {
        auto* notify = static_cast<std::function<void()>*>(data);
        (*notify)();
    }
    return GST_PAD_PROBE_OK;
}

bool isPlaying(GstElement* pipeline) {
    GstState current = GST_STATE_VOID_PENDING;
    return gst_element_get_state(pipeline, &current, nullptr, 0) != GST_STATE_CHANGE_FAILURE &&
           current == GST_STATE_PLAYING;
}

}  // namespace

VoIPTransmitter::VoIPTransmitter(std::string login, std::string password, CommandChannel& channel,
                                 VoIPSession& session, std::string fileName, int inactivitySeconds,
                                 FileNameCallback fileNameCallback, void* context)
    : VoIPBranchGraph(std::move(login), std::move(password), audio::identityOf(&channel),
                      session.getDataType().getDataType(), 0, fileNameCallback ? 1 : 0),
      channel_(channel),
      session_(session),
      fileNameCallback_(fileNameCallback),
      context_(context),
      periodMs_(fileNameCallback ? periodOf(inactivitySeconds) : 0),
      fileName_(fileNameCallback ? std::move(fileName) : std::string()) {
    static std::once_flag once;
    std::call_once(once, [] {
        GST_DEBUG_CATEGORY_INIT(nox_transmitter_debug, "noxtransmitter", 0, "Orca Link transmitter graph");
    });
    baseName_ = fileName_;
}

VoIPTransmitter::~VoIPTransmitter() {
    try {
        const bool built = isInitialized();
        setBroken();
        controlEvent().set();
        // Assigning an empty jthread asks the old one to stop and joins it. The event set above
        // ends its waits, and after this line no request can touch the graph while it is taken
        // down.
        worker_ = {};
        if (built) {
            {
                ScopedLock transition(transitionLock_);
                closeRecorder();
                stopGraph();
            }
            endBranches();
            ScopedLock lock(graphLock());
            if (source_) g_object_set(source_, "session", nullptr, nullptr);
            setInitialized(false);
        }
        if (recorderOutput_) gst_object_unref(recorderOutput_);
    } catch (...) {
        // Teardown goes on; nothing may leave the destructor.
    }
}

bool VoIPTransmitter::init() {
    ScopedLock lock(graphLock());
    if (isInitialized() || !channel_.isConnected() || !createGraph("transmitter")) return false;
    const std::int32_t payload = session_.getDataType().getDataType();
    source_ = addElement(media::NetworkSource.factory, "Source");
    GstElement* decoder = audio::makePayloadDecoder(payload);
    const bool decoded = decoder && addElement(decoder, nullptr);
    GstElement* highPass = addElement(media::HighPass.factory, "Nox HighPass");
    setLevelElement(highPass);
    GstElement* tee = addTee();
    if (!source_ || !decoded || !highPass || !tee) return false;
    // The relay waits for the gateway's packets instead of concealing their absence.
    g_object_set(source_, "session", static_cast<gpointer>(&session_), "blocking", TRUE, nullptr);
    if (!gst_element_link_many(source_, decoder, highPass, tee, nullptr)) {
        g_object_set(source_, "session", nullptr, nullptr);
        return false;
    }
    // The pad is requested once and kept until destruction; recorders are linked to it and
    // unlinked again. With an empty file name there is no pad, and startNow() then never opens a
    // recording.
    if (isRecordingMode() && !fileName_.empty()) {
        GstPadTemplate* templ = gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(tee), "src_%u");
        recorderOutput_ = templ ? gst_element_request_pad(tee, templ, "src_0", nullptr) : nullptr;
        if (!recorderOutput_) return false;
    }
    g_object_set(highPass, "gain", 1.0f, "stages", 0, nullptr);
    lastActivity_.store(Clock::now().time_since_epoch().count());
    setInitialized(true);
    // The event must be clear before the thread starts: runWorker() returns after its first pass
    // if it finds it set.
    controlEvent().reset();
    worker_ = std::jthread([this](std::stop_token stop) { runWorker(stop); });
    startWatch();
    return true;
}

// The result says only that the graph was built, not that it runs. The slot holds one request: a
// stop() followed by start() before the next poll leaves only the start.
bool VoIPTransmitter::start() {
    request_.store(kStartRequest);
    return isInitialized();
}

bool VoIPTransmitter::pause() {
    request_.store(kPauseRequest);
    return isInitialized();
}

bool VoIPTransmitter::stop() {
    request_.store(kStopRequest);
    return isInitialized();
}

void VoIPTransmitter::setTransmitterInactivityPeriod(int seconds) {
    if (!ready() || !isRecordingMode() || seconds < 0) return;
    periodMs_.store(periodOf(seconds));
}

std::string VoIPTransmitter::recordingFile() const {
    std::lock_guard lock(recordMutex_);
    return recordName_;
}

// The worker.

void VoIPTransmitter::runWorker(std::stop_token stop) {
    while (!stop.stop_requested() && ready()) {
        takeRequest();
        if (controlEvent().waitFor(std::chrono::milliseconds(BranchPeriods::requestPollMs.load()))) return;
    }
}

// Activity is the time of the last pause request taken, or of init() before the first. The
// comparison is strict: with a period of 5 s, exactly 5000 ms is not yet too long, 5001 ms is.
bool VoIPTransmitter::inactiveTooLong() const {
    const std::int64_t period = periodMs_.load();
    const auto since = Clock::now() - Clock::time_point(Clock::duration(lastActivity_.load()));
    return period > 0 && since > std::chrono::milliseconds(period);
}

void VoIPTransmitter::takeRequest() {
    // One exchange: a request written after this read is the next poll's.
    switch (request_.exchange(kNoRequest)) {
        case kStartRequest: {
            ScopedLock transition(transitionLock_);
            if (getGraphState() == kGraphStopped && isRecordingMode() && inactiveTooLong()) askForName_ = true;
            startNow();
            break;
        }
        case kPauseRequest:
            lastActivity_.store(Clock::now().time_since_epoch().count());
            if (isRecordingMode()) {
                // The recording goes on through the pause; only the servers' PTT ends.
                ScopedLock transition(transitionLock_);
                controlRenderers(false);
                // Only the recorded state changes here; the pipeline is not paused and the
                // recorder stays attached, so the next startNow() finds recordFd_ still open and
                // goes on in the same file.
                if (getGraphState() == kGraphRunning) setGraphState(kGraphPaused);
            } else {
                pauseNow();
            }
            break;
        case kStopRequest:
            stopNow();
            break;
        default:
            if (isRecordingMode() && getGraphState() == kGraphPaused && inactiveTooLong()) {
                ScopedLock transition(transitionLock_);
                // Looked at again under the lock, as a branch change may have altered the state
                // since the first test. stopNow() then closes the file, and askForName_ makes the
                // next start ask the callback for a new name.
                if (getGraphState() == kGraphPaused && inactiveTooLong()) {
                    stopNow();
                    askForName_ = true;
                }
            }
            break;
    }
}

bool VoIPTransmitter::startNow() {
    ScopedLock transition(transitionLock_);
    if (isBroken()) return false;
    if (!isInitialized()) {
        setGraphState(kGraphStateUnknown);
        startDelay_ = std::chrono::milliseconds{0};
        return false;
    }
    if (getGraphState() == kGraphRunning) return true;
    // A start after a recorded pause keeps the open file. A recorder that fails to open does not
    // fail the start.
    if (recorderOutput_ && recordFd_ < 0) openRecorder();
    g_object_set(source_, "flush", FALSE, nullptr);
    const auto began = Clock::now();
    if (!runGraph(kRunPolls)) {
        startDelay_ = std::chrono::milliseconds{0};
        return false;
    }
    // pauseNow() waits this long before it pauses: a start that took 300 ms gives 300 ms, one that
    // took 2 s gives 1200 ms.
    startDelay_ = std::min(kMaxStartDelay, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began));
    controlRenderers(true);
    return true;
}

bool VoIPTransmitter::pauseNow() {
    ScopedLock transition(transitionLock_);
    if (isBroken()) return false;
    if (!isInitialized()) {
        setGraphState(kGraphStateUnknown);
        return false;
    }
    if (getGraphState() == kGraphPaused) return true;
    // What was queued at the start plays out first; destruction cuts the wait short.
    if (controlEvent().waitFor(startDelay_)) return false;
    if (!pauseGraph()) return false;
    controlRenderers(false);
    g_object_set(source_, "flush", TRUE, nullptr);
    return true;
}

bool VoIPTransmitter::stopNow() {
    ScopedLock transition(transitionLock_);
    if (!isInitialized()) {
        setGraphState(kGraphStateUnknown);
        return false;
    }
    if (getGraphState() == kGraphStopped) return true;
    // Must come before stopGraph(): closeRecorder() can send the end of stream through to the file
    // only while the pipeline plays. The recording is therefore over even if the stop then fails.
    closeRecorder();
    if (!stopGraph()) return false;
    controlRenderers(false);
    g_object_set(source_, "flush", TRUE, nullptr);
    return true;
}

bool VoIPTransmitter::haltForBranchChange() { return stopNow(); }

// haltForBranchChange() closed any recording, so startNow() goes on in a new file. In recording
// mode a paused graph is run again and only marked paused, as after a pause request; otherwise the
// pipeline itself is paused.
void VoIPTransmitter::resumeAfterBranchChange(std::int32_t state) {
    ScopedLock transition(transitionLock_);
    if (state == kGraphPaused && !isRecordingMode()) {
        pauseGraph();
        return;
    }
    if (!startNow()) return;
    if (state == kGraphPaused) {
        controlRenderers(false);
        setGraphState(kGraphPaused);
    }
}

// The recorder: tee output 0 ! queue ! A-law coder ! WAV writer ! file writer on a
// file this library created. It is in the graph only while a file is open.

void VoIPTransmitter::openRecorder() {
    // The name given at construction comes first, then one from the callback if it was asked for,
    // else the last base name with the next number: 0 for the first file, then 1, 2, until a new
    // name starts at 0 again.
    std::string name;
    if (!fileName_.empty()) {
        name = std::move(fileName_);
        fileName_.clear();
        fileNumber_ = 0;
    } else if (askForName_ && fileNameCallback_) {
        fileNameCallback_(name, context_);
        if (!name.empty()) fileNumber_ = 0;
    }
    askForName_ = false;
    if (!name.empty()) {
        baseName_ = name;
    } else {
        // The last file was written and closed: it is never opened again.
        ++fileNumber_;
    }
    const audio::CreatedFile file = audio::createRecordingFile(baseName_, fileNumber_);
    if (file.fd < 0) {
        GST_WARNING("no recording file could be created for %s: the relay goes on unrecorded", baseName_.c_str());
        return;
    }
    GstElement* pipeline = graph();
    struct Part {
        const char* factory;
        const char* name;
    };
    static constexpr Part kParts[] = {
        {media::Queue.factory, "Recorder Queue"}, {media::AlawEncoder.factory, "CCITT A-Law Coder"}, {media::WavWriter.factory, "WavDest"}, {media::FileWriter.factory, "File Writer"}};
    bool made = true;
    for (int i = 0; i < 4; ++i) {
        // A reference of the recorder's own to each part, in the graph or not.
        recorder_[i] = gst_element_factory_make(kParts[i].factory, audio::freeName(pipeline, kParts[i].name).c_str());
        if (recorder_[i]) gst_object_ref_sink(recorder_[i]);
        made = made && recorder_[i] && gst_bin_add(GST_BIN(pipeline), recorder_[i]);
    }
    // Zero lifts the queue's buffer and byte limits, so only the two seconds of kRecorderQueueTime
    // count; leaky 2 drops from the old end.
    if (made) {
        // A slow disk must never hold up the relay: the queue drops the oldest audio.
        g_object_set(recorder_[kQueue], "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time",
                     kRecorderQueueTime, "leaky", 2, nullptr);
        g_object_set(recorder_[kFile], "fd", file.fd, "async", FALSE, "sync", FALSE, nullptr);
        GstPad* input = gst_element_get_static_pad(recorder_[kQueue], "sink");
        made = gst_element_link_many(recorder_[kQueue], recorder_[kCoder], recorder_[kWav], recorder_[kFile],
                                     nullptr) &&
               GST_PAD_LINK_SUCCESSFUL(gst_pad_link(recorderOutput_, input));
        gst_object_unref(input);
    }
    {
        // Set even when the build failed, because removeRecorder() closes the file through these
        // fields. The flag must not carry over the end of the previous file.
        std::lock_guard lock(recordMutex_);
        recordEos_ = false;
        recordFd_ = file.fd;
        recordName_ = file.name;
    }
    if (!made) {
        GST_WARNING("the recorder could not be built: the relay goes on unrecorded");
        removeRecorder();
        return;
    }
    GstPad* written = gst_element_get_static_pad(recorder_[kFile], "sink");
    // The probe owns this function and frees it through the destroy callback below. An end of
    // stream seen at the writer's input has already passed the queue, coder and WAV writer, so
    // nothing is left queued ahead of it.
    auto* notify = new std::function<void()>([this] {
        {
            std::lock_guard lock(recordMutex_);
            recordEos_ = true;
        }
        recordEnded_.notify_all();
    });
    gst_pad_add_probe(written, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, noteEndOfStream, notify,
                      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    gst_object_unref(written);
    for (GstElement* part : recorder_) gst_element_sync_state_with_parent(part);
}

void VoIPTransmitter::closeRecorder() {
    if (recordFd_ < 0) return;
    if (recorder_[kQueue] && isPlaying(graph())) {
        // The WAV writer completes its header at the end of the stream.
        GstPad* input = gst_element_get_static_pad(recorder_[kQueue], "sink");
        // Sent to the recorder's queue alone, the event ends the recording and not the relay. The
        // pad takes over the event, so it is not released here.
        gst_pad_send_event(input, gst_event_new_eos());
        gst_object_unref(input);
        std::unique_lock lock(recordMutex_);
        // The predicate covers an end that arrives before the wait begins; the time limit bounds
        // the wait when the disk is slow.
        if (!recordEnded_.wait_for(lock, std::chrono::milliseconds(BranchPeriods::recorderEndMs.load()),
                                   [this] { return recordEos_; })) {
            GST_WARNING("the end of %s did not reach the file in time", recordName_.c_str());
        }
    }
    removeRecorder();
}

void VoIPTransmitter::removeRecorder() {
    // Cut from the tee first, so that no more audio enters the parts while they are taken out.
    // Null slots are skipped below, so this also clears a half-built recorder.
    audio::unlinkPad(recorderOutput_);
    for (GstElement*& part : recorder_) {
        if (!part) continue;
        audio::takeOutOfBin(graph(), part);
        gst_object_unref(part);
        part = nullptr;
    }
    // The file is closed only now, with the writer out of the graph, as the writer was given this
    // same descriptor. Setting recordFd_ to -1 lets the next start open a file.
    std::lock_guard lock(recordMutex_);
    // The writer's own sizes, or, when its end of stream came too late, the file's.
    audio::closeRecordingFile({recordFd_, recordName_});
    recordFd_ = -1;
    recordName_.clear();
}

void VoIPTransmitter::setMute(int mute) {
    if (ready()) audio::LevelControl(levelElement()).setMute(mute);
}

}  // namespace nox
