// The GSM codec plugin: registers the encoder and the decoder, nothing else.
#include <gst/gst.h>

#include "NoxDxGsmDec.h"
#include "NoxDxGsmEnc.h"

namespace {

gboolean registerElements(GstPlugin* plugin) {
    const gboolean encoder = GST_ELEMENT_REGISTER(noxdxgsmenc, plugin);
    if (!encoder) GST_ERROR_OBJECT(plugin, "cannot register the element noxdxgsmenc");
    const gboolean decoder = GST_ELEMENT_REGISTER(noxdxgsmdec, plugin);
    if (!decoder) GST_ERROR_OBJECT(plugin, "cannot register the element noxdxgsmdec");
    return encoder && decoder;
}

}  // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, noxdxgsmcodec, "GSM 06.10 encoder and decoder of Orca Link",
                  registerElements, NOX_VERSION, "Proprietary", "Orca Link", NOX_PRODUCT_URL)
