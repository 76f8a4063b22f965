/**
 * SECTION:element-noxresampler
 *
 * Converts mono 16-bit PCM between the 8000 Hz speech path and the 48000 Hz
 * sound card, in either direction. The resampler is made fresh whenever
 * streaming starts, so a restarted graph carries no history over.
 *
 * gst-launch-1.0 audiotestsrc ! audio/x-raw,format=S16LE,channels=1,rate=8000 ! noxresampler !
 *     audio/x-raw,rate=48000 ! autoaudiosink
 */
#include "NoxResampler.h"

#include <memory>
#include <new>
#include <span>
#include <utility>

#include "MediaTypes.h"
#include "PadTemplates.h"
#include "Resampler.h"

GST_DEBUG_CATEGORY_STATIC(nox_resampler_debug);
#define GST_CAT_DEFAULT nox_resampler_debug

namespace {

// With a single channel this is also the size of a whole audio frame, so it alone converts between
// bytes and samples.
constexpr int kBytesPerSample = 2;

// Streaming state; touched only by the streaming thread, and by start and stop
// while streaming is halted.
struct ResamplerState {
    // Both rates are 0 until set_caps accepts a pair. Start and stop leave them as they are and
    // drop only the resampler.
    int inputRate = 0;
    int outputRate = 0;
    // Null means "build one at the next buffer": set_caps, start and stop only clear it, and
    // transform creates it from the two rates.
    std::unique_ptr<nox::filters::Resampler> resampler;
};

// The other rate of the pair, or 0 for a rate the element does not convert.
int counterpartRate(int rate) {
    if (rate == nox::media::kNarrowbandRate) return nox::media::kSoundCardRate;
    if (rate == nox::media::kSoundCardRate) return nox::media::kNarrowbandRate;
    return 0;
}

// Reads the first structure only, which is enough for fixed caps. Null or empty caps, or a missing
// integer rate, give 0; counterpartRate maps that to 0 too, so callers refuse such caps with the
// same test.
int rateOf(GstCaps* caps) {
    int rate = 0;
    if (!caps || gst_caps_is_empty(caps)) return 0;
    gst_structure_get_int(gst_caps_get_structure(caps, 0), "rate", &rate);
    return rate;
}

// The caller owns the result. Appending hands the second caps over to the first, so one unref
// frees both.
GstCaps* bothRatesCaps() {
    GstCaps* caps = gst_caps_from_string(nox::media::kPcm8000TemplateCaps);
    gst_caps_append(caps, gst_caps_from_string(nox::media::kPcm48000TemplateCaps));
    return caps;
}

}  // namespace

// GObject allocates the instance as raw memory and runs no C++ constructor or destructor, so init
// and finalize do that for the state. The parent must stay the first member for the GObject casts
// to work.
struct _NoxResampler {
    GstBaseTransform parent;
    ResamplerState state;
};

G_DEFINE_TYPE(NoxResampler, nox_resampler, GST_TYPE_BASE_TRANSFORM)
GST_ELEMENT_REGISTER_DEFINE(noxresampler, "noxresampler", GST_RANK_NONE, NOX_TYPE_RESAMPLER)

static GstCaps* nox_resampler_transform_caps(GstBaseTransform*, GstPadDirection, GstCaps* caps, GstCaps* filter) {
    // 8000 Hz on one side means 48000 Hz on the other and the reverse; the
    // higher rate is offered first.
    GstCaps* result = gst_caps_new_empty();
    // Caps that allow both rates collect both counterparts, 48000 before 8000; caps that allow
    // neither leave the result empty.
    for (int rate : {nox::media::kNarrowbandRate, nox::media::kSoundCardRate}) {
        GstCaps* side = nox::media::createPcmCaps(rate);
        if (gst_caps_can_intersect(caps, side))
            gst_caps_append(result, nox::media::createPcmCaps(counterpartRate(rate)));
        gst_caps_unref(side);
    }
    return nox::media::filterCaps(result, filter);
}

// `caps` and `size` describe the pad named by `direction`, and `othercaps` the opposite one.
static gboolean nox_resampler_transform_size(GstBaseTransform*, GstPadDirection direction, GstCaps* caps,
                                             gsize size, GstCaps* othercaps, gsize* othersize) {
    const int rate = rateOf(caps);
    const int otherRate = rateOf(othercaps);
    // Also keeps a rate of 0 away from the division below. Equal rates fail here as well: 8000 to
    // 8000 is no pair.
    if (counterpartRate(rate) == 0 || otherRate != counterpartRate(rate)) return FALSE;
    const gsize samples = size / kBytesPerSample;
    // From the sink side the size is an upper bound that transform trims later. From the source
    // side it is the plain ratio, rounded down, and multiplied first because 8000 / 48000 alone
    // would be 0: 1920 bytes at 48000 Hz are 960 samples, 960 * 8000 / 48000 = 160, so 320 bytes.
    if (direction == GST_PAD_SINK) {
        // Room for everything the input can give, so no input is ever left over.
        *othersize = nox::filters::Resampler::maxOutputFor(rate, otherRate, samples) * kBytesPerSample;
    } else {
        *othersize = samples * static_cast<gsize>(otherRate) / static_cast<gsize>(rate) * kBytesPerSample;
    }
    return TRUE;
}

static gboolean nox_resampler_set_caps(GstBaseTransform* trans, GstCaps* incaps, GstCaps* outcaps) {
    auto& state = NOX_RESAMPLER(trans)->state;
    const int in = rateOf(incaps);
    const int out = rateOf(outcaps);
    if (counterpartRate(in) == 0 || out != counterpartRate(in)) {
        GST_WARNING_OBJECT(trans, "cannot convert %d Hz to %d Hz", in, out);
        return FALSE;
    }
    // The same pair announced again keeps the running resampler, so its history carries on without
    // a break.
    if (state.resampler && in == state.inputRate && out == state.outputRate) return TRUE;
    state.inputRate = in;
    state.outputRate = out;
    // The old resampler was built for the previous rates; transform makes a new one from those
    // just stored.
    state.resampler.reset();
    return TRUE;
}

// Creates nothing yet, since the rates may not have been negotiated at this point.
static gboolean nox_resampler_start(GstBaseTransform* trans) {
    NOX_RESAMPLER(trans)->state.resampler.reset();
    return TRUE;
}

static gboolean nox_resampler_stop(GstBaseTransform* trans) {
    NOX_RESAMPLER(trans)->state.resampler.reset();
    return TRUE;
}

static GstFlowReturn nox_resampler_transform(GstBaseTransform* trans, GstBuffer* inbuf, GstBuffer* outbuf) {
    auto& state = NOX_RESAMPLER(trans)->state;
    // The first buffer after a start or a change of rates pays for the creation. On failure the
    // pointer stays null, so a later buffer would try again.
    if (!state.resampler) {
        state.resampler = nox::filters::Resampler::create(state.inputRate, state.outputRate);
        if (!state.resampler) {
            GST_ELEMENT_ERROR(trans, CORE, NEGOTIATION, (nullptr),
                              ("no resampler from %d Hz to %d Hz", state.inputRate, state.outputRate));
            return GST_FLOW_NOT_NEGOTIATED;
        }
    }
    GstMapInfo in;
    GstMapInfo out;
    if (!gst_buffer_map(inbuf, &in, GST_MAP_READ)) {
        GST_ELEMENT_ERROR(trans, STREAM, FAILED, (nullptr), ("cannot read the input buffer"));
        return GST_FLOW_ERROR;
    }
    // The input is already mapped here, so this exit has to release it.
    if (!gst_buffer_map(outbuf, &out, GST_MAP_WRITE)) {
        gst_buffer_unmap(inbuf, &in);
        GST_ELEMENT_ERROR(trans, STREAM, FAILED, (nullptr), ("cannot write the output buffer"));
        return GST_FLOW_ERROR;
    }
    // The division drops an odd last byte, so `consumed` is compared with whole samples below.
    const std::span input(reinterpret_cast<const std::int16_t*>(in.data), in.size / kBytesPerSample);
    const std::span output(reinterpret_cast<std::int16_t*>(out.data), out.size / kBytesPerSample);
    const auto result = state.resampler->process(input, output);
    // Both maps end before the check, so its error return has nothing to release, and before the
    // output buffer is resized.
    gst_buffer_unmap(outbuf, &out);
    gst_buffer_unmap(inbuf, &in);
    // Leftover input is not kept for the next call, so a partial conversion ends in an error
    // instead of a silent gap.
    if (result.consumed != input.size()) {
        GST_ELEMENT_ERROR(trans, STREAM, FAILED, (nullptr),
                          ("output buffer too small: %zu of %zu samples converted", result.consumed, input.size()));
        return GST_FLOW_ERROR;
    }
    // The buffer was allocated at the upper bound; without the trim, bytes that were never written
    // would go downstream as sound.
    gst_buffer_set_size(outbuf, static_cast<gssize>(result.produced * kBytesPerSample));
    // Offsets count samples at the input rate; they mean nothing downstream.
    GST_BUFFER_OFFSET(outbuf) = GST_BUFFER_OFFSET_NONE;
    GST_BUFFER_OFFSET_END(outbuf) = GST_BUFFER_OFFSET_NONE;
    return GST_FLOW_OK;
}

// The state goes first, while the instance is still whole; chaining up lets the parent classes
// release their own parts.
static void nox_resampler_finalize(GObject* object) {
    NOX_RESAMPLER(object)->state.~ResamplerState();
    G_OBJECT_CLASS(nox_resampler_parent_class)->finalize(object);
}

static void nox_resampler_class_init(NoxResamplerClass* klass) {
    // Must come before any logging, such as the warning in set_caps, which uses this category by
    // default.
    GST_DEBUG_CATEGORY_INIT(nox_resampler_debug, "noxresampler", 0, "8 kHz / 48 kHz resampler");
    G_OBJECT_CLASS(klass)->finalize = nox_resampler_finalize;

    auto* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(element, "Nox Resampler", "Filter/Converter/Audio",
                                          "Converts mono 16-bit PCM between 8000 Hz and 48000 Hz",
                                          "Orca Link");
    // Each pad advertises both rates; that the two must differ is enforced by transform_caps and
    // set_caps, not by the templates.
    for (auto [name, direction] : {std::pair{"sink", GST_PAD_SINK}, std::pair{"src", GST_PAD_SRC}}) {
        GstCaps* caps = bothRatesCaps();
        // The template holds its own reference to the caps, so the local one is dropped
        // afterwards.
        gst_element_class_add_pad_template(element, gst_pad_template_new(name, direction, GST_PAD_ALWAYS, caps));
        gst_caps_unref(caps);
    }

    auto* base = GST_BASE_TRANSFORM_CLASS(klass);
    base->passthrough_on_same_caps = FALSE;
    base->transform_caps = nox_resampler_transform_caps;
    base->transform_size = nox_resampler_transform_size;
    base->set_caps = nox_resampler_set_caps;
    base->start = nox_resampler_start;
    base->stop = nox_resampler_stop;
    // Only the copying transform is set, with no in-place variant, because input and output differ
    // in size.
    base->transform = nox_resampler_transform;
}

// Constructs the state in the instance's raw memory, setting the rates to 0 and the resampler to
// null; finalize holds the matching destructor call.
static void nox_resampler_init(NoxResampler* self) { new (&self->state) ResamplerState(); }
