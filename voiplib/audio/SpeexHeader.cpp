#include "audio/SpeexHeader.h"

#include <cstring>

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
    const std::array<std::uint8_t, kSpeexCommentSize> comment{};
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
    gst_object_unref(sink);
    return true;
}

}  // namespace nox::audio
