/*
 * Owns one GStreamer pipeline and drives it through its states for the classes derived from it.
 * createGraph makes the pipeline, addElement fills it, and runGraph, pauseGraph and stopGraph
 * change its state, wait for the result and publish it in graphState_. Bus messages are handled on
 * the thread that posts them, so errors reach the object through atomics alone, while the other
 * steps are serialised by lock_. An error that arrives during a transition turns its result into
 * kGraphStateUnknown.
 */
#include "nox/VoIPController.h"

#include <gst/gst.h>

#include <cstring>

#include "audio/GstStart.h"

GST_DEBUG_CATEGORY_STATIC(nox_graph_debug);
#define GST_CAT_DEFAULT nox_graph_debug

namespace nox {

namespace {

constexpr const char* kCaptureDeviceClass = "Audio/Source";

void initDebugCategory() {
    static std::once_flag once;
    std::call_once(once, [] { GST_DEBUG_CATEGORY_INIT(nox_graph_debug, "noxgraph", 0, "Orca Link audio graphs"); });
}

bool startGraphs() {
    if (!audio::startGstreamer()) return false;
    initDebugCategory();
    return true;
}

// GStreamer counts time in nanoseconds: 20 ms becomes 20,000,000.
constexpr GstClockTime toClockTime(std::chrono::milliseconds ms) {
    return static_cast<GstClockTime>(ms.count()) * GST_MSECOND;
}

// The element of the first device of `deviceClass`, or of the first one named
// `displayName` when a name is given. A device that matches but whose element
// cannot be made ends the search.
GstElement* findDevice(const char* deviceClass, const char* displayName) {
    if (!startGraphs()) return nullptr;
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, deviceClass, nullptr);
    // The monitor is never started, so this is a single probe of the devices present now and not a
    // live list.
    GList* devices = gst_device_monitor_get_devices(monitor);
    GstElement* element = nullptr;
    for (GList* item = devices; item; item = item->next) {
        GstDevice* device = GST_DEVICE(item->data);
        if (displayName) {
            gchar* name = gst_device_get_display_name(device);
            const bool match = name && std::strcmp(name, displayName) == 0;
            g_free(name);
            if (!match) continue;
        }
        // The new element comes back with a floating reference, which addElement can take over; it
        // does not depend on the device list released below.
        element = gst_device_create_element(device, nullptr);
        break;
    }
    g_list_free_full(devices, gst_object_unref);
    gst_object_unref(monitor);
    return element;
}

}  // namespace

// Every message of the graph's bus is handled as it is posted and then
// dropped, so the bus never fills up while nobody reads it. An error marks the
// graph state unknown.
struct GraphBusWatch {
    // Runs on whichever thread posts the message, often a streaming thread. It must not take
    // lock_: a transition holds that lock while it waits for those very threads.
    static GstBusSyncReply onMessage(GstBus*, GstMessage* message, gpointer data) {
        auto* self = static_cast<VoIPController*>(data);
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            GError* error = nullptr;
            gchar* debug = nullptr;
            gst_message_parse_error(message, &error, &debug);
            GST_WARNING("graph error from %s: %s (%s)", GST_MESSAGE_SRC_NAME(message),
                        error ? error->message : "unknown", debug ? debug : "");
            g_clear_error(&error);
            g_free(debug);
            // The count goes up before the state is stored, and finishTransition stores its state
            // before it reads the count. Whichever way the two interleave, either it sees the new
            // count or the store below comes after its own, so the unknown state stands.
            self->busErrors_.fetch_add(1);
            self->graphState_.store(VoIPController::kGraphStateUnknown);
        }
        // A handler that drops a message releases it: a message left alive keeps its
        // source, and one from the graph itself keeps the graph and its bus.
        gst_message_unref(message);
        return GST_BUS_DROP;
    }
};

// Without a session the payload is kept as -1, whatever dataType says.
VoIPController::VoIPController(std::string login, std::string password, NoxVoIPCommStream* channel,
                               VoIPSession* session, const GatewayIdentity& gateway, std::int32_t dataType)
    : channel_(channel),
      session_(session),
      gateway_(gateway),
      login_(std::move(login)),
      password_(std::move(password)),
      dataType_(session ? dataType : -1) {}

VoIPController::~VoIPController() {
    controlEvent_.set();
    releaseGraph();
}

// The order matters: GStreamer wants an element in the NULL state before its last reference goes,
// and the sync handler carries a pointer to this object, so it is removed in case something else
// still holds the bus.
void VoIPController::releaseGraph() {
    if (!graph_) return;
    gst_element_set_state(graph_, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(graph_);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(graph_);
    graph_ = nullptr;
}

bool VoIPController::isEqual(const std::string& login, std::uint32_t address, int port) const {
    return login == login_ && address == gateway_.address && port == static_cast<int>(gateway_.port);
}

// The caller must hold lock_. The state is stored before the release, so the next holder already
// sees it.
ReturnValue VoIPController::releaseVoIPControllerMutex(int state) {
    graphState_.store(state);
    lock_.release();
    return ReturnValue(Done, NoState);
}

bool VoIPController::createGraph(const char* name) {
    ScopedLock lock(lock_);
    if (broken_.load() || !startGraphs()) return false;
    GstElement* pipeline = gst_pipeline_new(name);
    if (!pipeline) return false;
    gst_object_ref_sink(pipeline);
    // The old graph goes only once the new pipeline exists, so a failure above leaves it
    // untouched. Pointers to elements of the old graph are no longer valid after this unless the
    // caller holds its own references.
    releaseGraph();
    graph_ = pipeline;
    GstBus* bus = gst_element_get_bus(graph_);
    gst_bus_set_sync_handler(bus, &GraphBusWatch::onMessage, this, nullptr);
    gst_object_unref(bus);
    return true;
}

GstElement* VoIPController::addElement(const char* factoryName, const char* name) {
    ScopedLock lock(lock_);
    if (broken_.load() || !graph_) return nullptr;
    GstElement* element = gst_element_factory_make(factoryName, name);
    if (!element) {
        GST_WARNING("no element \"%s\" for %s", factoryName, name ? name : "the graph");
        return nullptr;
    }
    // lock_ is taken again inside this call, so it has to be recursive. The pointer handed back is
    // borrowed from the pipeline.
    return addElement(element, nullptr) ? element : nullptr;
}

// Uses up the caller's reference whether it succeeds or not; after false the element may be gone.
// A name already present in the graph makes gst_bin_add refuse it.
bool VoIPController::addElement(GstElement* element, const char* name) {
    if (!element) return false;
    ScopedLock lock(lock_);
    // The caller's reference, floating or not, becomes the one released below.
    if (g_object_is_floating(element)) gst_object_ref_sink(element);
    bool added = false;
    if (!broken_.load() && graph_ && (!name || gst_object_set_name(GST_OBJECT(element), name))) {
        added = gst_bin_add(GST_BIN(graph_), element);
    }
    gst_object_unref(element);
    return added;
}

GstElement* VoIPController::fetchCaptureFilter() { return findDevice(kCaptureDeviceClass, nullptr); }

GstElement* VoIPController::fetchFilter(const char* deviceClass, const std::string& displayName) {
    return findDevice(deviceClass, displayName.c_str());
}

void VoIPController::finishTransition(std::int32_t state, unsigned errorsBefore) {
    graphState_.store(state);
    // An error posted while the transition ran wins over its outcome.
    if (busErrors_.load() != errorsBefore) graphState_.store(kGraphStateUnknown);
}

// Waits for PLAYING in up to `polls` slices of kStatePollTimeout, holding lock_ throughout. The
// outcome is read back from graphState_ because a bus error may have replaced the running state.
bool VoIPController::runGraph(int polls) {
    ScopedLock lock(lock_);
    if (broken_.load()) return false;
    const unsigned errors = busErrors_.load();
    if (!graph_ || gst_element_set_state(graph_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        graphState_.store(kGraphStateUnknown);
        return false;
    }
    for (int i = 0; i < polls; ++i) {
        GstState current = GST_STATE_VOID_PENDING;
        const GstStateChangeReturn result =
            gst_element_get_state(graph_, &current, nullptr, toClockTime(kStatePollTimeout));
        if (result == GST_STATE_CHANGE_FAILURE) break;
        if (result != GST_STATE_CHANGE_ASYNC && current == GST_STATE_PLAYING) {
            finishTransition(kGraphRunning, errors);
            return graphState_.load() == kGraphRunning;
        }
        // A change still pending after every kRunRetryPolls slices is pushed again through PAUSED
        // to PLAYING. With a value of 5 that would be after slices 5, 10 and 15.
        if (result == GST_STATE_CHANGE_ASYNC && (i + 1) % kRunRetryPolls == 0 &&
            (gst_element_set_state(graph_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE ||
             gst_element_set_state(graph_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)) {
            break;
        }
    }
    graphState_.store(kGraphStateUnknown);
    return false;
}

// The caller holds lock_. Unlike runGraph it makes a single wait of kTransitionTimeout, and a
// change still pending by then counts as failed. GST_STATE_CHANGE_NO_PREROLL is accepted, as a
// live pipeline reports it on reaching PAUSED.
bool VoIPController::settle(int target, std::int32_t state) {
    const unsigned errors = busErrors_.load();
    const auto wanted = static_cast<GstState>(target);
    if (!graph_ || gst_element_set_state(graph_, wanted) == GST_STATE_CHANGE_FAILURE) {
        graphState_.store(kGraphStateUnknown);
        return false;
    }
    GstState current = GST_STATE_VOID_PENDING;
    const GstStateChangeReturn result =
        gst_element_get_state(graph_, &current, nullptr, toClockTime(kTransitionTimeout));
    if (result == GST_STATE_CHANGE_FAILURE || result == GST_STATE_CHANGE_ASYNC || current != wanted) {
        graphState_.store(kGraphStateUnknown);
        return false;
    }
    finishTransition(state, errors);
    return graphState_.load() == state;
}

bool VoIPController::pauseGraph() {
    ScopedLock lock(lock_);
    if (broken_.load()) return false;
    return settle(GST_STATE_PAUSED, kGraphPaused);
}

// broken_ is not tested here or in releaseGraphDevices, so teardown can still bring the graph down
// after the object was marked broken.
bool VoIPController::stopGraph() {
    ScopedLock lock(lock_);
    return settle(GST_STATE_READY, kGraphStopped);
}

// READY can keep devices open, whereas NULL gives them up. Both are recorded as kGraphStopped, so
// the state does not tell them apart.
bool VoIPController::releaseGraphDevices() {
    ScopedLock lock(lock_);
    return settle(GST_STATE_NULL, kGraphStopped);
}

}  // namespace nox
