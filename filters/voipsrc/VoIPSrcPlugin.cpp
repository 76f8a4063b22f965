// The network audio source plugin: registers its one element, nothing else.
#include <gst/gst.h>

#include "NoxVoIPSrc.h"

namespace {

gboolean registerElements(GstPlugin* plugin) {
    const gboolean registered = GST_ELEMENT_REGISTER(noxvoipsrc, plugin);
    if (!registered) GST_ERROR_OBJECT(plugin, "cannot register the element noxvoipsrc");
    return registered;
}

}  // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, noxvoipsrc, "Network audio source of Orca Link",
                  registerElements, NOX_VERSION, "Proprietary", "Orca Link", NOX_PRODUCT_URL)
