// These binaries use GStreamer only for its buffers and RTP helpers, never an
// element. They keep the system's plugins out of the process and use a registry
// of their own: scanning the plugins in-process loads libraries whose own locking
// ThreadSanitizer reports, and it costs every binary a full scan besides. This
// runs before main, so before anything initialises GStreamer.
#include <cstdlib>

namespace {

const bool kBareGstreamer = [] {
    setenv("GST_PLUGIN_SYSTEM_PATH_1_0", "", 1);
    setenv("GST_PLUGIN_PATH_1_0", "", 1);
    setenv("GST_REGISTRY_1_0", NOX_TEST_BARE_REGISTRY, 1);
    return true;
}();

}  // namespace
