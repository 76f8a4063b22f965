// The high-pass filter's plugin: it only registers its element.
#include <gst/gst.h>

#include "NoxHighPass.h"

static gboolean plugin_init(GstPlugin* plugin) {
    if (!GST_ELEMENT_REGISTER(noxhighpass, plugin)) {
        GST_ERROR("cannot register the noxhighpass element");
        return FALSE;
    }
    return TRUE;
}

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, noxhighpass, "High-pass and level filter of Orca Link",
                  plugin_init, NOX_PLUGIN_VERSION, "Proprietary", "Orca Link", NOX_PRODUCT_URL)
