// The plugin of the system's own sound renderer: it only registers the element.
#include <gst/gst.h>

#include "NoxDxSoundDst.h"

static gboolean plugin_init(GstPlugin* plugin) { return GST_ELEMENT_REGISTER(noxdxsounddst, plugin); }

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, noxdxsounddst, "Orca Link sound renderer", plugin_init,
                  NOX_PLUGIN_VERSION, "Proprietary", "Orca Link", NOX_PRODUCT_URL)
