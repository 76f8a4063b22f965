#pragma once

// Speex streams carry two header packets before any audio (the Speex header and
// a comment packet). The gateway sends bare 20 ms frames, so the decoder is
// given the headers of the one Speex stream the links carry: 8000 Hz,
// narrowband, mono, one frame a packet, in its caps' "streamheader" field, as
// an RTP depayloader does for its decoder.

#include <gst/gst.h>

#include <array>
#include <cstdint>

namespace nox::audio {

inline constexpr std::size_t kSpeexHeaderSize = 80;
/// One 20 ms frame at 8 kbit/s, as the links carry it.
inline constexpr std::size_t kSpeexFrameBytes = 20;
/// A comment packet: the vendor "Orca Link", no comments.
inline constexpr std::size_t kSpeexCommentSize = 4 + 9 + 4;

/// The Speex header of an 8000 Hz narrowband mono stream, one 160-sample frame a packet.
std::array<std::uint8_t, kSpeexHeaderSize> speexNarrowbandHeader();

std::array<std::uint8_t, kSpeexCommentSize> speexComment();

/// `caps` (a Speex type) with the header and comment packets as "streamheader";
/// a new reference.
GstCaps* withSpeexStreamHeader(const GstCaps* caps);

/// Makes every caps event that reaches `decoder`'s sink pad carry the stream
/// headers, so the decoder starts decoding at the first frame after any
/// (re)negotiation, and hands it a buffer of several frames (the network
/// source puts two packets in one) frame by frame, the source's concealment
/// frames of zeros as gaps that the decoder's own loss concealment fills.
/// False when the element has no sink pad.
bool feedSpeexHeader(GstElement* decoder);

}  // namespace nox::audio
