/*
 * Exercises the controller base against real GStreamer pipelines, through TestGraph. The
 * transition tests compare the state the controller reports with the state the pipeline is really
 * in, including after a failing element, an error on the bus and a graph marked broken. The device
 * tests look up microphones served by a small GObject provider defined here, so they need no sound
 * hardware; registerTestDevices() has to run before any lookup. The last two tests check which
 * plugin folder the library's first graph brings in.
 */
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "TestGraph.h"

// Two fake microphones, served by a device provider that outranks any real one.
G_BEGIN_DECLS
#define NOX_TYPE_TEST_DEVICE (nox_test_device_get_type())
G_DECLARE_FINAL_TYPE(NoxTestDevice, nox_test_device, NOX, TEST_DEVICE, GstDevice)
#define NOX_TYPE_TEST_PROVIDER (nox_test_provider_get_type())
G_DECLARE_FINAL_TYPE(NoxTestProvider, nox_test_provider, NOX, TEST_PROVIDER, GstDeviceProvider)
G_END_DECLS

struct _NoxTestDevice {
    // The parent instance must be the first member, since GObject casts between the two types by
    // address.
    GstDevice parent;
    // Borrowed, not copied; the probe passes string literals, which outlive any device.
    const char* elementName;
};

struct _NoxTestProvider {
    GstDeviceProvider parent;
};

// The macro generates the get_type function and refers to the functions nox_test_device_class_init
// and nox_test_device_init by name, so those names must not change. The same goes for the
// provider.
G_DEFINE_TYPE(NoxTestDevice, nox_test_device, GST_TYPE_DEVICE)
G_DEFINE_TYPE(NoxTestProvider, nox_test_provider, GST_TYPE_DEVICE_PROVIDER)

static GstElement* testDeviceCreateElement(GstDevice* device, const gchar* name) {
    // Without a name from the caller the element is called after its microphone, which is how the
    // tests tell which device was chosen.
    return gst_element_factory_make("audiotestsrc", name ? name : NOX_TEST_DEVICE(device)->elementName);
}

static void nox_test_device_class_init(NoxTestDeviceClass* klass) {
    GST_DEVICE_CLASS(klass)->create_element = testDeviceCreateElement;
}

static void nox_test_device_init(NoxTestDevice*) {}

static GstDevice* makeTestDevice(const char* displayName, const char* elementName) {
    GstCaps* caps = gst_caps_new_empty_simple("audio/x-raw");
    auto* device = NOX_TEST_DEVICE(g_object_new(NOX_TYPE_TEST_DEVICE, "display-name", displayName, "device-class",
                                                "Audio/Source", "caps", caps, nullptr));
    // The device holds a reference of its own to the caps by now, so the one from their creation
    // is given back.
    gst_caps_unref(caps);
    device->elementName = elementName;
    // A new GstObject starts with a floating reference; sinking it makes the caller its proper
    // owner.
    return GST_DEVICE(gst_object_ref_sink(device));
}

// The order counts: the capture lookup is expected to return the first device, mic-a.
static GList* testProviderProbe(GstDeviceProvider*) {
    GList* devices = nullptr;
    devices = g_list_append(devices, makeTestDevice("Nox Test Mic A", "mic-a"));
    devices = g_list_append(devices, makeTestDevice("Nox Test Mic B", "mic-b"));
    return devices;
}

static void nox_test_provider_class_init(NoxTestProviderClass* klass) {
    auto* providerClass = GST_DEVICE_PROVIDER_CLASS(klass);
    providerClass->probe = testProviderProbe;
    gst_device_provider_class_set_static_metadata(providerClass, "Nox test microphones", "Audio/Source",
                                                  "Two fake capture devices", "Orca Link tests");
}

static void nox_test_provider_init(NoxTestProvider*) {}

namespace nox {
namespace {

namespace fs = std::filesystem;
using test::TestGraph;

// Callable from each device test in any order, as the registration happens once in a process.
// gst_init() comes first because there is no registry to add to before it.
void registerTestDevices() {
    static std::once_flag once;
    std::call_once(once, [] {
        gst_init(nullptr, nullptr);
        gst_device_provider_register(nullptr, "noxtestmicrophones", GST_RANK_PRIMARY + 1000, NOX_TYPE_TEST_PROVIDER);
    });
}

GstState pipelineState(GstElement* pipeline) {
    GstState state = GST_STATE_VOID_PENDING;
    // The zero timeout returns at once with the state reached so far, so a transition the
    // controller had not waited for would be noticed.
    gst_element_get_state(pipeline, &state, nullptr, 0);
    return state;
}

// A source that is not live has to deliver a first buffer before the pipeline counts as paused. A
// live one delivers nothing while paused, and waiting for its buffer would never end, so the base
// has to handle both.
struct TransitionCase {
    const char* name;
    bool live;
    // Found by GoogleTest through the argument's type; failures then show the case's name instead
    // of its bytes.
    friend void PrintTo(const TransitionCase& c, std::ostream* os) { *os << c.name; }
};

class VoIPControllerTransitions : public testing::TestWithParam<TransitionCase> {};

TEST_P(VoIPControllerTransitions, RunsPausesAndStopsThePipeline) {
    TestGraph graph("audiotestsrc");
    ASSERT_TRUE(graph.init());
    EXPECT_TRUE(graph.isInitialized());
    graph.setOnSource("is-live", static_cast<gboolean>(GetParam().live));

    struct Step {
        bool (TestGraph::*operation)();
        std::int32_t state;
        GstState pipeline;
    };
    // Besides the usual run, pause and stop, the list pauses a stopped graph, stops a paused one
    // and starts again after that. A stopped pipeline is expected in READY, not NULL.
    const Step steps[] = {
        {&TestGraph::start, VoIPController::kGraphRunning, GST_STATE_PLAYING},
        {&TestGraph::pause, VoIPController::kGraphPaused, GST_STATE_PAUSED},
        {&TestGraph::start, VoIPController::kGraphRunning, GST_STATE_PLAYING},
        {&TestGraph::stop, VoIPController::kGraphStopped, GST_STATE_READY},
        {&TestGraph::pause, VoIPController::kGraphPaused, GST_STATE_PAUSED},
        {&TestGraph::stop, VoIPController::kGraphStopped, GST_STATE_READY},
        {&TestGraph::start, VoIPController::kGraphRunning, GST_STATE_PLAYING},
    };
    int i = 0;
    for (const Step& step : steps) {
        EXPECT_TRUE((graph.*step.operation)()) << "step " << i;
        EXPECT_EQ(graph.getGraphState(), step.state) << "step " << i;
        EXPECT_EQ(pipelineState(graph.graph()), step.pipeline) << "step " << i;
        ++i;
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, VoIPControllerTransitions,
                         testing::Values(TransitionCase{"Prerolling", false}, TransitionCase{"Live", true}),
                         [](const testing::TestParamInfo<TransitionCase>& info) { return info.param.name; });

TEST(VoIPControllerGraph, ElementsAreAddedByFactoryName) {
    TestGraph graph;
    ASSERT_TRUE(graph.createGraph("names"));
    GstElement* element = graph.addElement("identity", "Nox Identity");
    ASSERT_NE(element, nullptr);
    EXPECT_STREQ(GST_OBJECT_NAME(element), "Nox Identity");
    // The element is already inside the pipeline when addElement() returns; the caller does not
    // add it.
    EXPECT_EQ(GST_ELEMENT_PARENT(element), graph.graph());
    EXPECT_EQ(graph.addElement("nox_no_such_factory", "missing"), nullptr);
    EXPECT_EQ(graph.addElement("identity", "Nox Identity"), nullptr) << "a name is taken once";
}

// createGraph() is not called here, so there is no pipeline to add to or to start.
TEST(VoIPControllerGraph, NothingIsAddedWithoutAGraph) {
    TestGraph graph;
    EXPECT_EQ(graph.addElement("identity", "orphan"), nullptr);
    EXPECT_FALSE(graph.start());
    EXPECT_EQ(graph.getGraphState(), VoIPController::kGraphStateUnknown);
}

TEST(VoIPControllerGraph, FailingElementMarksTheStateUnknown) {
    // filesrc can be created and linked without a file, so init() succeeds and the missing path
    // comes to light only when start() has it opened.
    TestGraph graph("filesrc");
    ASSERT_TRUE(graph.init());
    graph.setOnSource("location", "/nonexistent/nox-test-input");
    EXPECT_FALSE(graph.start());
    EXPECT_EQ(graph.getGraphState(), VoIPController::kGraphStateUnknown);
}

TEST(VoIPControllerGraph, ErrorOnTheBusMarksTheStateUnknownUntilTheNextTransition) {
    TestGraph graph("audiotestsrc");
    ASSERT_TRUE(graph.init());
    ASSERT_TRUE(graph.start());
    GstElement* src = graph.element("source");
    GError* error = g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_FAILED, "test failure");
    // The message takes a copy of the error, so the original is freed below, and posting hands the
    // message itself over to the bus.
    gst_element_post_message(src, gst_message_new_error(GST_OBJECT(src), error, "posted by the test"));
    g_error_free(error);
    gst_object_unref(src);
    // Read straight after posting, with no main loop run by the test, so the error has to take
    // effect without one.
    EXPECT_EQ(graph.getGraphState(), VoIPController::kGraphStateUnknown);

    EXPECT_TRUE(graph.stop());
    EXPECT_EQ(graph.getGraphState(), VoIPController::kGraphStopped);
}

// Marking the graph broken does not touch the pipeline: it goes on playing until stop() is called,
// while each request that would change or extend it is refused.
TEST(VoIPControllerGraph, BrokenGraphRefusesEverythingButStop) {
    TestGraph graph("audiotestsrc");
    ASSERT_TRUE(graph.init());
    ASSERT_TRUE(graph.start());
    graph.setBroken();

    EXPECT_FALSE(graph.pause());
    EXPECT_FALSE(graph.start());
    EXPECT_EQ(graph.addElement("identity", "late"), nullptr);
    EXPECT_FALSE(graph.createGraph("again"));
    EXPECT_EQ(graph.getGraphState(), VoIPController::kGraphRunning) << "refusals change nothing";
    EXPECT_EQ(pipelineState(graph.graph()), GST_STATE_PLAYING);

    EXPECT_TRUE(graph.stop());
    EXPECT_EQ(graph.getGraphState(), VoIPController::kGraphStopped);
    EXPECT_EQ(pipelineState(graph.graph()), GST_STATE_READY);
}

TEST(VoIPControllerDevices, CaptureLookupTakesTheFirstDeviceWhateverItsName) {
    registerTestDevices();
    GstElement* element = TestGraph::fetchCaptureFilter();
    ASSERT_NE(element, nullptr);
    // Still the device's own name at this point; addElement() below renames the element to
    // "Capture".
    EXPECT_STREQ(GST_OBJECT_NAME(element), "mic-a");
    TestGraph graph;
    ASSERT_TRUE(graph.createGraph("capture"));
    EXPECT_TRUE(graph.addElement(element, "Capture"));
    GstElement* added = gst_bin_get_by_name(GST_BIN(graph.graph()), "Capture");
    // The same instance, not a second element made for the graph.
    EXPECT_EQ(added, element);
    if (added) gst_object_unref(added);
}

TEST(VoIPControllerDevices, LookupByNameMatchesTheExactDisplayNameOnly) {
    registerTestDevices();
    struct Case {
        const char* name;
        const char* element;  // null: no device
    };
    // The last three rows differ from a real name in case, by a missing ending, or by being empty,
    // and must find nothing.
    const Case cases[] = {
        {"Nox Test Mic B", "mic-b"},
        {"Nox Test Mic A", "mic-a"},
        {"nox test mic b", nullptr},
        {"Nox Test Mic", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        GstElement* element = TestGraph::fetchFilter("Audio/Source", c.name);
        if (!c.element) {
            EXPECT_EQ(element, nullptr) << c.name;
        } else {
            ASSERT_NE(element, nullptr) << c.name;
            EXPECT_STREQ(GST_OBJECT_NAME(element), c.element);
        }
        // The element was not put into a graph, so its reference is still floating; sinking and
        // then dropping it frees the element.
        if (element) gst_object_unref(gst_object_ref_sink(element));
    }
}

// The name belongs to an existing microphone, which shows that the class has to match as well.
TEST(VoIPControllerDevices, NoDeviceOfAClassGivesNothing) {
    registerTestDevices();
    EXPECT_EQ(TestGraph::fetchFilter("Nox/NoSuchClass", "Nox Test Mic A"), nullptr);
}

// Each test runs in a process of its own, so these see the library's first
// use of GStreamer.
TEST(LibraryGstreamerStart, RegistersThePluginFolderAtTheFirstGraph) {
    const char* folder = std::getenv("NOX_PLUGIN_PATH");
    ASSERT_NE(folder, nullptr);
    TestGraph graph;
    ASSERT_TRUE(graph.init());
    GstPlugin* plugin = gst_registry_find_plugin(gst_registry_get(), "noxdxsounddst");
    ASSERT_NE(plugin, nullptr);
    // A plugin of the same name from another folder would be found too, so the path of the loaded
    // file is compared.
    EXPECT_EQ(fs::path(gst_plugin_get_filename(plugin)).parent_path(), fs::path(folder));
    gst_object_unref(plugin);
}

TEST(LibraryGstreamerStart, TheEnvironmentChoosesTheFolder) {
    if (std::getenv("GST_PLUGIN_PATH")) GTEST_SKIP() << "GST_PLUGIN_PATH adds folders of its own";
    const fs::path empty = fs::temp_directory_path() / ("nox-no-plugins-" + std::to_string(getpid()));
    fs::create_directories(empty);
    // Set before the graph is created, because the folder is registered at the first graph; the 1
    // replaces a value that is already set.
    setenv("NOX_PLUGIN_PATH", empty.c_str(), 1);
    TestGraph graph;
    EXPECT_TRUE(graph.init());
    GstElementFactory* factory = gst_element_factory_find("noxdxsounddst");
    EXPECT_EQ(factory, nullptr) << "found outside the chosen folder";
    if (factory) gst_object_unref(factory);
    fs::remove_all(empty);
}

}  // namespace
}  // namespace nox
