/**
 * SECTION:element-noxalawdecoder
 * @title: noxalawdecoder
 *
 * "Nox Alaw Decoder": expands G.711 A-law at 8000 Hz mono, one byte per
 * sample, into 16-bit linear PCM, two bytes per input byte. An empty input
 * gives no output buffer. While its output is not linked the decoder drops
 * what it receives instead of stopping the stream upstream.
 *
 * |[
 * gst-launch-1.0 audiotestsrc num-buffers=100 ! audio/x-raw,format=S16LE,rate=8000,channels=1 ! alawenc ! noxalawdecoder ! fakesink
 * ]|
 */
#include "NoxAlawDecoder.h"

#include "AlawExpander.h"
#include "DecoderTransform.h"
#include "MediaTypes.h"
#include "PadTemplates.h"

GST_DEBUG_CATEGORY_STATIC(nox_alaw_decoder_debug);
#define GST_CAT_DEFAULT nox_alaw_decoder_debug

struct _NoxAlawDecoder {
    GstBaseTransform parent;
};

G_DEFINE_TYPE(NoxAlawDecoder, nox_alaw_decoder, GST_TYPE_BASE_TRANSFORM)
GST_ELEMENT_REGISTER_DEFINE(noxalawdecoder, "noxalawdecoder", GST_RANK_NONE, NOX_TYPE_ALAW_DECODER)

namespace {

gboolean alawTransformSize(GstBaseTransform*, GstPadDirection direction, GstCaps*, gsize size, GstCaps*,
                           gsize* otherSize) {
    *otherSize = direction == GST_PAD_SINK ? size * 2 : size / 2;
    return TRUE;
}

GstFlowReturn alawTransform(GstBaseTransform* trans, GstBuffer* input, GstBuffer* output) {
    if (gst_buffer_get_size(input) == 0 || !gst_pad_is_linked(GST_BASE_TRANSFORM_SRC_PAD(trans)))
        return GST_BASE_TRANSFORM_FLOW_DROPPED;
    return nox::media::decodeInto(trans, input, output, nox::alaw::AlawExpander::expand);
}

}  // namespace

static void nox_alaw_decoder_class_init(NoxAlawDecoderClass* klass) {
    GST_DEBUG_CATEGORY_INIT(nox_alaw_decoder_debug, "noxalawdecoder", 0, "Nox Alaw Decoder");
    auto* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(element, "Nox Alaw Decoder", "Codec/Decoder/Audio",
                                          "Expands G.711 A-law into 16-bit linear PCM", "NOX");
    nox::media::addPadTemplate(element, "sink", GST_PAD_SINK, nox::media::kAlawTemplateCaps);
    nox::media::addPadTemplate(element, "src", GST_PAD_SRC, nox::media::kPcm8000TemplateCaps);
    auto* transform = GST_BASE_TRANSFORM_CLASS(klass);
    transform->transform_caps = nox::media::otherPadTemplateCaps;
    transform->transform_size = alawTransformSize;
    transform->transform = alawTransform;
}

static void nox_alaw_decoder_init(NoxAlawDecoder*) {}
