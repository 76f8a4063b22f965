#include "audio/SpeexHeader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace nox::audio {

namespace {

constexpr std::uint32_t kRate = 8000;
constexpr std::uint32_t kNarrowbandMode = 0;
constexpr std::uint32_t kModeBitstreamVersion = 4;
constexpr std::uint32_t kChannels = 1;
constexpr std::uint32_t kFrameSamples = 160;
constexpr std::uint32_t kFramesPerPacket = 1;
constexpr std::uint32_t kUnknownBitrate = 0xFFFFFFFFu;
constexpr std::uint32_t kHeaderVersion = 1;
constexpr std::string_view kVendor = "Orca Link";
constexpr GstClockTime kFrameDuration = 20 * GST_MSECOND;
constexpr auto kFrameCopy = static_cast<GstBufferCopyFlags>(GST_BUFFER_COPY_METADATA | GST_BUFFER_COPY_MEMORY);

void putLe32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

GstBuffer* bufferOf(const std::uint8_t* bytes, std::size_t size) {
    GstBuffer* buffer = gst_buffer_new_memdup(bytes, size);
    GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_HEADER);
    return buffer;
}

void appendBuffer(GValue* array, GstBuffer* buffer) {
    GValue value = G_VALUE_INIT;
    g_value_init(&value, GST_TYPE_BUFFER);
    gst_value_set_buffer(&value, buffer);
    gst_value_array_append_value(array, &value);
    g_value_unset(&value);
}

bool isConcealment(GstBuffer* buffer, gsize offset) {
    std::array<std::uint8_t, kSpeexFrameBytes> frame{};
    if (gst_buffer_extract(buffer, offset, frame.data(), frame.size()) != frame.size()) return false;
    return std::all_of(frame.begin(), frame.end(), [](std::uint8_t b) { return b == 0; });
}

// The decoder takes one frame a buffer (the header says so) and would drop the
// rest of a buffer of several, so the frames go to it one by one. The network
// source conceals a lost packet with a frame of zeros, which the decoder would
// take for a null frame and fill with noise at the level of the last speech for
// as long as the loss lasts: such a frame becomes a gap, which the decoder
// conceals itself, fading to silence.
GstPadProbeReturn splitFrames(GstPad* pad, GstPadProbeInfo* info, gpointer) {
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    const gsize size = gst_buffer_get_size(buffer);
    if (size < kSpeexFrameBytes || (size == kSpeexFrameBytes && !isConcealment(buffer, 0))) {
        return GST_PAD_PROBE_OK;
    }
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    for (gsize i = 0; i < size / kSpeexFrameBytes; ++i) {
        const GstClockTime at = GST_CLOCK_TIME_IS_VALID(pts) ? pts + i * kFrameDuration : GST_CLOCK_TIME_NONE;
        if (isConcealment(buffer, i * kSpeexFrameBytes)) {
            if (GST_CLOCK_TIME_IS_VALID(at)) gst_pad_send_event(pad, gst_event_new_gap(at, kFrameDuration));
            continue;
        }
        GstBuffer* frame = gst_buffer_copy_region(buffer, kFrameCopy, i * kSpeexFrameBytes, kSpeexFrameBytes);
        GST_BUFFER_PTS(frame) = at;
        GST_BUFFER_DURATION(frame) = kFrameDuration;
        // Reaches this probe again as a single frame, and passes.
        const GstFlowReturn flow = gst_pad_chain(pad, frame);
        if (flow != GST_FLOW_OK) {
            GST_PAD_PROBE_INFO_FLOW_RETURN(info) = flow;
            return GST_PAD_PROBE_DROP;
        }
    }
    return GST_PAD_PROBE_DROP;
}

GstPadProbeReturn addHeaderToCaps(GstPad*, GstPadProbeInfo* info, gpointer) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
    GstCaps* caps = nullptr;
    gst_event_parse_caps(event, &caps);
    if (!caps || gst_caps_is_empty(caps) ||
        gst_structure_has_field(gst_caps_get_structure(caps, 0), "streamheader")) {
        return GST_PAD_PROBE_OK;
    }
    GstCaps* withHeader = withSpeexStreamHeader(caps);
    GstEvent* replacement = gst_event_new_caps(withHeader);
    gst_caps_unref(withHeader);
    gst_event_unref(event);
    GST_PAD_PROBE_INFO_DATA(info) = replacement;
    return GST_PAD_PROBE_OK;
}

}  // namespace

std::array<std::uint8_t, kSpeexCommentSize> speexComment() {
    std::array<std::uint8_t, kSpeexCommentSize> comment{};
    putLe32(comment.data(), kVendor.size());
    std::memcpy(comment.data() + 4, kVendor.data(), kVendor.size());
    return comment;  // no comments: the count stays zero
}

std::array<std::uint8_t, kSpeexHeaderSize> speexNarrowbandHeader() {
    std::array<std::uint8_t, kSpeexHeaderSize> header{};
    std::uint8_t* at = header.data();
    std::memcpy(at, "Speex   ", 8);
    std::memcpy(at + 8, "1.2", 3);  // the rest of the 20-byte version text stays zero
    at += 28;
    const std::uint32_t fields[] = {
        kHeaderVersion, kSpeexHeaderSize, kRate,     kNarrowbandMode,  kModeBitstreamVersion, kChannels,
        kUnknownBitrate, kFrameSamples,   0 /*vbr*/, kFramesPerPacket, 0 /*extra headers*/,    0,
        0};
    static_assert(28 + sizeof(fields) == kSpeexHeaderSize);
    for (std::uint32_t field : fields) {
        putLe32(at, field);
        at += 4;
    }
    return header;
}

GstCaps* withSpeexStreamHeader(const GstCaps* caps) {
    GstCaps* result = gst_caps_copy(caps);
    const auto header = speexNarrowbandHeader();
    const auto comment = speexComment();
    GstBuffer* headerBuffer = bufferOf(header.data(), header.size());
    GstBuffer* commentBuffer = bufferOf(comment.data(), comment.size());
    GValue array = G_VALUE_INIT;
    g_value_init(&array, GST_TYPE_ARRAY);
    appendBuffer(&array, headerBuffer);
    appendBuffer(&array, commentBuffer);
    gst_buffer_unref(headerBuffer);
    gst_buffer_unref(commentBuffer);
    for (guint i = 0; i < gst_caps_get_size(result); ++i) {
        gst_structure_set_value(gst_caps_get_structure(result, i), "streamheader", &array);
    }
    g_value_unset(&array);
    return result;
}

bool feedSpeexHeader(GstElement* decoder) {
    GstPad* sink = decoder ? gst_element_get_static_pad(decoder, "sink") : nullptr;
    if (!sink) return false;
    gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &addHeaderToCaps, nullptr, nullptr);
    gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_BUFFER, &splitFrames, nullptr, nullptr);
    g_object_set(decoder, "plc", TRUE, nullptr);
    gst_object_unref(sink);
    return true;
}

}  // namespace nox::audio
