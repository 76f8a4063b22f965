/**
 * SECTION:element-noxdxgsmdec
 * @title: noxdxgsmdec
 *
 * "Nox Gsm Decoder": decodes GSM 06.10 full-rate frames of 33 bytes into
 * 8000 Hz mono 16-bit PCM, 320 bytes per frame. Each input buffer is decoded
 * on its own: its whole frames in order, a trailing partial frame ignored (a
 * damaged packet must not shift the frames of the next one). An input without
 * a whole frame gives no output buffer; a frame that is not GSM 06.10 decodes
 * to silence.
 *
 * |[
 * gst-launch-1.0 audiotestsrc num-buffers=100 ! audio/x-raw,format=S16LE,rate=8000,channels=1 ! noxdxgsmenc ! noxdxgsmdec ! fakesink
 * ]|
 */
#include "NoxDxGsmDec.h"

#include <memory>
#include <new>

#include "DecoderTransform.h"
#include "GsmDecoder.h"
#include "GsmElementCodec.h"
#include "MediaTypes.h"
#include "PadTemplates.h"

GST_DEBUG_CATEGORY_STATIC(nox_dx_gsm_dec_debug);
#define GST_CAT_DEFAULT nox_dx_gsm_dec_debug

struct _NoxDxGsmDec {
    GstBaseTransform parent;
    /// Exists from the start of streaming to its end, so no history survives a stop.
    std::unique_ptr<nox::gsm::GsmDecoder> codec;
};

G_DEFINE_TYPE(NoxDxGsmDec, nox_dx_gsm_dec, GST_TYPE_BASE_TRANSFORM)
GST_ELEMENT_REGISTER_DEFINE(noxdxgsmdec, "noxdxgsmdec", GST_RANK_NONE, NOX_TYPE_DX_GSM_DEC)

namespace {

using nox::gsm::kFrameBytes;
using nox::gsm::kPcmBytesPerFrame;

gboolean decoderStart(GstBaseTransform* trans) {
    return nox::gsm::startCodec(GST_ELEMENT(trans), NOX_DX_GSM_DEC(trans)->codec);
}

gboolean decoderStop(GstBaseTransform* trans) {
    NOX_DX_GSM_DEC(trans)->codec.reset();
    return TRUE;
}

gboolean decoderTransformSize(GstBaseTransform*, GstPadDirection direction, GstCaps*, gsize size, GstCaps*,
                              gsize* otherSize) {
    *otherSize = direction == GST_PAD_SINK ? nox::gsm::decodedSize(size) : size / kPcmBytesPerFrame * kFrameBytes;
    return TRUE;
}

GstFlowReturn decoderTransform(GstBaseTransform* trans, GstBuffer* input, GstBuffer* output) {
    auto* self = NOX_DX_GSM_DEC(trans);
    if (!nox::gsm::hasCodec(GST_ELEMENT(self), self->codec)) return GST_FLOW_ERROR;
    if (gst_buffer_get_size(input) < kFrameBytes) return GST_BASE_TRANSFORM_FLOW_DROPPED;
    return nox::media::decodeInto(trans, input, output, [self](auto coded, auto pcm) {
        return self->codec->decode(coded, pcm);
    });
}

void decoderFinalize(GObject* object) {
    NOX_DX_GSM_DEC(object)->codec.~unique_ptr();
    G_OBJECT_CLASS(nox_dx_gsm_dec_parent_class)->finalize(object);
}

}  // namespace

static void nox_dx_gsm_dec_class_init(NoxDxGsmDecClass* klass) {
    GST_DEBUG_CATEGORY_INIT(nox_dx_gsm_dec_debug, "noxdxgsmdec", 0, "Nox Gsm Decoder");
    G_OBJECT_CLASS(klass)->finalize = decoderFinalize;
    auto* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(element, "Nox Gsm Decoder", "Codec/Decoder/Audio",
                                          "Decodes GSM 06.10 frames into 8000 Hz mono PCM", "NOX");
    nox::media::addPadTemplate(element, "sink", GST_PAD_SINK, nox::media::kGsmTemplateCaps);
    nox::media::addPadTemplate(element, "src", GST_PAD_SRC, nox::media::kPcm8000TemplateCaps);
    auto* transform = GST_BASE_TRANSFORM_CLASS(klass);
    transform->start = decoderStart;
    transform->stop = decoderStop;
    transform->transform_caps = nox::media::otherPadTemplateCaps;
    transform->transform_size = decoderTransformSize;
    transform->transform = decoderTransform;
}

static void nox_dx_gsm_dec_init(NoxDxGsmDec* self) { new (&self->codec) std::unique_ptr<nox::gsm::GsmDecoder>(); }
