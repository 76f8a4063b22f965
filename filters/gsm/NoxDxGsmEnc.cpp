/**
 * SECTION:element-noxdxgsmenc
 * @title: noxdxgsmenc
 *
 * "Nox Gsm Encoder": encodes 8000 Hz mono 16-bit PCM into GSM 06.10 full-rate
 * frames of 33 bytes, one frame (20 ms) per output buffer, so that the network
 * sink sends each buffer as one RTP packet. Input of any buffer size is
 * gathered into whole frames; at the end of the stream a last short frame is
 * completed with silence. The input buffers are only read.
 *
 * |[
 * gst-launch-1.0 audiotestsrc num-buffers=100 samplesperbuffer=80 ! audio/x-raw,format=S16LE,rate=8000,channels=1 ! noxdxgsmenc ! fakesink
 * ]|
 */
#include "NoxDxGsmEnc.h"

#include <gst/audio/audio.h>

#include <memory>
#include <new>
#include <span>

#include "GsmElementCodec.h"
#include "GsmEncoder.h"
#include "MediaTypes.h"
#include "PadTemplates.h"

GST_DEBUG_CATEGORY_STATIC(nox_dx_gsm_enc_debug);
#define GST_CAT_DEFAULT nox_dx_gsm_enc_debug

struct _NoxDxGsmEnc {
    GstAudioEncoder parent;
    /// Exists from the start of streaming to its end, so no history survives a stop.
    std::unique_ptr<nox::gsm::GsmEncoder> codec;
};

G_DEFINE_TYPE(NoxDxGsmEnc, nox_dx_gsm_enc, GST_TYPE_AUDIO_ENCODER)
GST_ELEMENT_REGISTER_DEFINE(noxdxgsmenc, "noxdxgsmenc", GST_RANK_NONE, NOX_TYPE_DX_GSM_ENC)

namespace {

using nox::gsm::kFrameBytes;
using nox::gsm::kSamplesPerFrame;

constexpr GstClockTime kFrameDuration = 20 * GST_MSECOND;

gboolean encoderStart(GstAudioEncoder* base) {
    return nox::gsm::startCodec(GST_ELEMENT(base), NOX_DX_GSM_ENC(base)->codec);
}

gboolean encoderStop(GstAudioEncoder* base) {
    NOX_DX_GSM_ENC(base)->codec.reset();
    return TRUE;
}

gboolean encoderSetFormat(GstAudioEncoder* base, GstAudioInfo* /*info: fixed by the sink template*/) {
    GstCaps* caps = nox::media::createGsmCaps();
    const gboolean ok = gst_audio_encoder_set_output_format(base, caps);
    gst_caps_unref(caps);
    // Exactly one frame per call: short input waits in the base class's
    // adapter for the next buffer instead of being padded or dropped.
    gst_audio_encoder_set_frame_samples_min(base, kSamplesPerFrame);
    gst_audio_encoder_set_frame_samples_max(base, kSamplesPerFrame);
    gst_audio_encoder_set_frame_max(base, 1);
    // At the end of the stream the leftover comes to us and is completed with silence.
    gst_audio_encoder_set_hard_min(base, FALSE);
    gst_audio_encoder_set_latency(base, kFrameDuration, kFrameDuration);
    return ok;
}

GstFlowReturn encoderHandleFrame(GstAudioEncoder* base, GstBuffer* input) {
    auto* self = NOX_DX_GSM_ENC(base);
    if (!input) return GST_FLOW_OK;  // a drain: every sample has been handed over already
    if (!nox::gsm::hasCodec(GST_ELEMENT(self), self->codec)) return GST_FLOW_ERROR;
    GstMapInfo in;
    if (!gst_buffer_map(input, &in, GST_MAP_READ)) {
        GST_ELEMENT_ERROR(self, STREAM, ENCODE, (nullptr), ("cannot read the input buffer"));
        return GST_FLOW_ERROR;
    }
    const gint samples = static_cast<gint>(in.size / 2);
    GstBuffer* output = gst_audio_encoder_allocate_output_buffer(base, kFrameBytes);
    GstMapInfo out;
    if (!output || !gst_buffer_map(output, &out, GST_MAP_WRITE)) {
        gst_buffer_unmap(input, &in);
        if (output) gst_buffer_unref(output);
        GST_ELEMENT_ERROR(self, STREAM, ENCODE, (nullptr), ("cannot allocate an output buffer"));
        return GST_FLOW_ERROR;
    }
    self->codec->encodeFrame(std::span<const std::uint8_t>(in.data, in.size),
                             std::span<std::uint8_t, kFrameBytes>(out.data, kFrameBytes));
    gst_buffer_unmap(output, &out);
    gst_buffer_unmap(input, &in);
    return gst_audio_encoder_finish_frame(base, output, samples);
}

void encoderFinalize(GObject* object) {
    NOX_DX_GSM_ENC(object)->codec.~unique_ptr();
    G_OBJECT_CLASS(nox_dx_gsm_enc_parent_class)->finalize(object);
}

}  // namespace

static void nox_dx_gsm_enc_class_init(NoxDxGsmEncClass* klass) {
    GST_DEBUG_CATEGORY_INIT(nox_dx_gsm_enc_debug, "noxdxgsmenc", 0, "Nox Gsm Encoder");
    G_OBJECT_CLASS(klass)->finalize = encoderFinalize;
    auto* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(element, "Nox Gsm Encoder", "Codec/Encoder/Audio",
                                          "Encodes 8000 Hz mono PCM into GSM 06.10 frames", "NOX");
    nox::media::addPadTemplate(element, "sink", GST_PAD_SINK, nox::media::kPcm8000TemplateCaps);
    nox::media::addPadTemplate(element, "src", GST_PAD_SRC, nox::media::kGsmTemplateCaps);
    auto* encoder = GST_AUDIO_ENCODER_CLASS(klass);
    encoder->start = encoderStart;
    encoder->stop = encoderStop;
    encoder->set_format = encoderSetFormat;
    encoder->handle_frame = encoderHandleFrame;
}

static void nox_dx_gsm_enc_init(NoxDxGsmEnc* self) { new (&self->codec) std::unique_ptr<nox::gsm::GsmEncoder>(); }
