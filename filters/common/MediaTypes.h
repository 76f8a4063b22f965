#pragma once

// The one definition of the audio media types of the system, as GStreamer caps.
// The filters announce and check their pads with these; the library's graphs
// use them for their capsfilters. Every builder returns a new reference.

#include <gst/gst.h>

namespace nox::media {

inline constexpr int kNarrowbandRate = 8000;
inline constexpr int kSoundCardRate = 48000;

/// Signed 16-bit little-endian mono PCM at `rate`.
GstCaps* createPcmCaps(int rate);
/// G.711 A-law, 8000 Hz mono.
GstCaps* createAlawCaps();
/// GSM 06.10 full rate, 33-byte frames, 8000 Hz mono.
GstCaps* createGsmCaps();
/// Speex, 20-byte frames, 8000 Hz mono.
GstCaps* createSpeexCaps();

/// The coded caps for a payload code of nox::VoIPDataType (1 A-law, 2 GSM,
/// 3 Speex); null for any other code.
GstCaps* createPayloadCaps(int dataType);

/// Caps strings for pad templates, which need them at class-init time.
inline constexpr const char* kPcmTemplateCaps =
    "audio/x-raw, format=(string)S16LE, layout=(string)interleaved, channels=(int)1, rate=(int)[ 1, MAX ]";
inline constexpr const char* kPcm8000TemplateCaps =
    "audio/x-raw, format=(string)S16LE, layout=(string)interleaved, channels=(int)1, rate=(int)8000";
inline constexpr const char* kPcm48000TemplateCaps =
    "audio/x-raw, format=(string)S16LE, layout=(string)interleaved, channels=(int)1, rate=(int)48000";
inline constexpr const char* kAlawTemplateCaps = "audio/x-alaw, rate=(int)8000, channels=(int)1";
inline constexpr const char* kGsmTemplateCaps = "audio/x-gsm, rate=(int)8000, channels=(int)1";
inline constexpr const char* kSpeexTemplateCaps = "audio/x-speex, rate=(int)8000, channels=(int)1";
/// Any of the three coded payloads.
inline constexpr const char* kPayloadTemplateCaps =
    "audio/x-alaw, rate=(int)8000, channels=(int)1; "
    "audio/x-gsm, rate=(int)8000, channels=(int)1; "
    "audio/x-speex, rate=(int)8000, channels=(int)1";

}  // namespace nox::media
