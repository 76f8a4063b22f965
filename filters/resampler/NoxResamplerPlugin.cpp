// The resampler's plugin: it only registers its element.
#include <gst/gst.h>

#include "NoxResampler.h"

static gboolean plugin_init(GstPlugin* plugin) {
    if (!GST_ELEMENT_REGISTER(noxresampler, plugin)) {
        GST_ERROR("cannot register the noxresampler element");
        return FALSE;
    }
    return TRUE;
}

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, noxresampler, "8 kHz / 48 kHz resampler of Orca Link",
                  plugin_init, NOX_PLUGIN_VERSION, "Proprietary", "Orca Link", NOX_PRODUCT_URL)
