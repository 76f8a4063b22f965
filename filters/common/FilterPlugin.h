#pragma once

// The plugin file of a filter: it registers the plugin's elements and nothing
// else, with the version, licence and origin that every filter plugin shares.
// A plugin loads only when all of its elements registered; each failure is
// logged by name.
//
//     NOX_FILTER_PLUGIN_DEFINE(noxdxgsmcodec, "GSM 06.10 encoder and decoder of Orca Link",
//                              NOX_FILTER_ELEMENT(noxdxgsmenc), NOX_FILTER_ELEMENT(noxdxgsmdec))

#include <gst/gst.h>

#include <initializer_list>

#if !defined(PACKAGE) || !defined(NOX_PLUGIN_VERSION) || !defined(NOX_PRODUCT_URL)
#error "build filter plugins with nox_add_gst_plugin, which defines PACKAGE, NOX_PLUGIN_VERSION and NOX_PRODUCT_URL"
#endif

namespace nox::media {

/// One element of a plugin: its factory name and its GST_ELEMENT_REGISTER.
struct FilterElement {
    const char* name;
    gboolean (*registerIn)(GstPlugin* plugin);
};

/// Registers every element, even after one failed, so that the log names all
/// that failed; true only when all registered.
inline gboolean registerFilterElements(GstPlugin* plugin, std::initializer_list<FilterElement> elements) {
    gboolean all = TRUE;
    for (const FilterElement& element : elements) {
        if (element.registerIn(plugin)) continue;
        GST_ERROR_OBJECT(plugin, "cannot register the element %s", element.name);
        all = FALSE;
    }
    return all;
}

}  // namespace nox::media

#define NOX_FILTER_ELEMENT(element) \
    nox::media::FilterElement{#element, [](GstPlugin* plugin) { return GST_ELEMENT_REGISTER(element, plugin); }}

#define NOX_FILTER_PLUGIN_DEFINE(name, description, ...)                                                          \
    static gboolean nox_filter_plugin_init(GstPlugin* plugin) {                                                  \
        return nox::media::registerFilterElements(plugin, {__VA_ARGS__});                                        \
    }                                                                                                            \
    GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, name, description, nox_filter_plugin_init,           \
                      NOX_PLUGIN_VERSION, "Proprietary", "Orca Link", NOX_PRODUCT_URL)
