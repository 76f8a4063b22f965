/*
 * Starts GStreamer once per process and looks up element factories in its registry, running that
 * start first so a lookup never meets an uninitialised library.
 */
#include "GstTestSupport.h"

#include <cstdlib>
#include <mutex>

namespace nox::test {

void initGstreamer() {
    static std::once_flag once;
    std::call_once(once, [] {
        gst_init(nullptr, nullptr);
        const char* dir = std::getenv("NOX_PLUGIN_PATH");
        // The environment's folder wins over the one compiled in.
        gst_registry_scan_path(gst_registry_get(), dir ? dir : NOX_TEST_PLUGIN_DIR);
    });
}

bool hasElement(const char* factoryName) {
    initGstreamer();
    GstElementFactory* factory = gst_element_factory_find(factoryName);
    if (!factory) return false;
    gst_object_unref(factory);
    return true;
}

}  // namespace nox::test
