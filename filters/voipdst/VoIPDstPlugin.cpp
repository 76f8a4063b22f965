// The network audio sink plugin: registers its one element, nothing else.
#include <gst/gst.h>

#include "NoxVoIPDst.h"

namespace {

gboolean registerElements(GstPlugin* plugin) {
    const gboolean registered = GST_ELEMENT_REGISTER(noxvoipdst, plugin);
    if (!registered) GST_ERROR_OBJECT(plugin, "cannot register the element noxvoipdst");
    return registered;
}

}  // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, noxvoipdst, "Network audio sink of Orca Link",
                  registerElements, NOX_VERSION, "Proprietary", "Orca Link", NOX_PRODUCT_URL)
