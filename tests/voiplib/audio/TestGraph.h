/*
 * Gives tests the smallest pipeline the controller base can drive: init() creates and links it,
 * start(), pause() and stop() pass straight to the base's own transitions, and the
 * using-declarations let a test call single steps such as createGraph() or setBroken() by
 * themselves.
 */
#pragma once

// A graph of the controller base with its helpers opened up for tests: a
// source element into a fakesink, run, paused and stopped by the base.

#include <gst/gst.h>

#include <string>

#include "nox/VoIPController.h"

namespace nox::test {

class TestGraph final : public VoIPController {
public:
    static constexpr int kRunPolls = 60;

    explicit TestGraph(std::string source = "audiotestsrc", std::string login = "dispatcher",
                       GatewayIdentity gateway = {0x7f000001, 5000, true})
        : VoIPController(std::move(login), "secret", nullptr, nullptr, gateway, 1), source_(std::move(source)) {}

    // Marked broken first, so nothing can start the graph again; stop() still works on a broken
    // graph.
    ~TestGraph() override {
        setBroken();
        stop();
    }

    bool init() override {
        if (!createGraph("test-graph")) return false;
        GstElement* src = addElement(source_.c_str(), "source");
        GstElement* sink = addElement("fakesink", "sink");
        if (!src || !sink || !gst_element_link(src, sink)) return false;
        // Reached only when both elements exist and are linked; any earlier failure leaves the
        // graph uninitialized.
        setInitialized(true);
        return true;
    }
    bool start() override { return runGraph(kRunPolls); }
    bool pause() override { return pauseGraph(); }
    bool stop() override { return stopGraph(); }

    // The caller owns the returned reference and has to unref it; null if there is no such
    // element.
    GstElement* element(const char* name) const { return gst_bin_get_by_name(GST_BIN(graph()), name); }

    template <typename T>
    void setOnSource(const char* property, T value) const {
        GstElement* src = element("source");
        g_object_set(src, property, value, nullptr);
        gst_object_unref(src);
    }

    using VoIPController::addElement;
    using VoIPController::controlEvent;
    using VoIPController::createGraph;
    using VoIPController::dataType;
    using VoIPController::fetchCaptureFilter;
    using VoIPController::fetchFilter;
    using VoIPController::graph;
    using VoIPController::graphLock;
    using VoIPController::setBroken;

private:
    std::string source_;
};

}  // namespace nox::test
