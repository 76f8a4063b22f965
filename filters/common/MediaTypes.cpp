/*
 * Builds the caps that describe each audio format. The three coded formats share one helper and
 * differ only in media type, and createPayloadCaps picks among them by number.
 */
#include "MediaTypes.h"

namespace nox::media {

namespace {

GstCaps* createCodedCaps(const char* mediaType) {
    // Each field is a name, a GType and a value of the matching C type; the nullptr must end the
    // variadic list.
    return gst_caps_new_simple(mediaType, "rate", G_TYPE_INT, kNarrowbandRate, "channels", G_TYPE_INT, 1,
                               nullptr);
}

}  // namespace

GstCaps* createPcmCaps(int rate) {
    return gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING,
                               "interleaved", "channels", G_TYPE_INT, 1, "rate", G_TYPE_INT, rate, nullptr);
}

GstCaps* createAlawCaps() { return createCodedCaps("audio/x-alaw"); }

GstCaps* createGsmCaps() { return createCodedCaps("audio/x-gsm"); }

GstCaps* createSpeexCaps() { return createCodedCaps("audio/x-speex"); }

GstCaps* createPayloadCaps(int dataType) {
    switch (dataType) {
        case 1:
            return createAlawCaps();
        case 2:
            return createGsmCaps();
        case 3:
            return createSpeexCaps();
        default:
            return nullptr;
    }
}

}  // namespace nox::media
