/*
 * Runs GStreamer's own initialisation once and remembers the outcome, so a failed first attempt is
 * not retried.
 */
#include "audio/GstreamerInit.h"

#include <gst/gst.h>

#include <mutex>

namespace nox::audio {

bool ensureGstreamer() noexcept {
    static std::once_flag once;
    static bool usable = false;
    std::call_once(once, [] {
        GError* error = nullptr;
        usable = gst_init_check(nullptr, nullptr, &error);
        if (error) g_error_free(error);
    });
    return usable;
}

}  // namespace nox::audio
