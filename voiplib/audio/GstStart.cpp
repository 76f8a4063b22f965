#include "audio/GstStart.h"

#include <gst/gst.h>

#include <cstdlib>
#include <mutex>

namespace nox::audio {

std::string pluginFolder() {
    const char* folder = std::getenv(kPluginPathVariable);
    return folder && *folder ? folder : NOX_PLUGIN_INSTALL_DIR;
}

bool startGstreamer() noexcept {
    static std::once_flag once;
    static bool started = false;
    try {
        std::call_once(once, [] {
            GError* error = nullptr;
            if (!gst_init_check(nullptr, nullptr, &error)) {
                GST_ERROR("GStreamer could not be initialised: %s",
                          error ? error->message : "no reason given");
                g_clear_error(&error);
                return;
            }
            const std::string folder = pluginFolder();
            // False only means nothing new was found there (for instance when the
            // registry already knew the plugins); the elements are looked up later.
            gst_registry_scan_path(gst_registry_get(), folder.c_str());
            started = true;
        });
    } catch (...) {
        // Out of memory while naming the folder: GStreamer stays unusable.
    }
    return started;
}

}  // namespace nox::audio
