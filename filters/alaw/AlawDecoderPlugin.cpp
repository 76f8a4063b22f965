// The A-law decoder plugin: registers its one element, nothing else.
#include <gst/gst.h>

#include "NoxAlawDecoder.h"

namespace {

gboolean registerElements(GstPlugin* plugin) {
    const gboolean decoder = GST_ELEMENT_REGISTER(noxalawdecoder, plugin);
    if (!decoder) GST_ERROR_OBJECT(plugin, "cannot register the element noxalawdecoder");
    return decoder;
}

}  // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, noxdxalawdecoder, "G.711 A-law decoder of Orca Link",
                  registerElements, NOX_VERSION, "Proprietary", "Orca Link", NOX_PRODUCT_URL)
