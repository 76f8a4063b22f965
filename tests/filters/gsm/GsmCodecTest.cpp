/*
 * Compares the GSM encoder and decoder classes, with no GStreamer element around them, to libgsm
 * as called by referenceEncode and referenceDecode. Both sides get the same generated signal, and
 * their results must agree byte for byte. A test creates its own codec object, because the state
 * kept between frames would otherwise carry over from earlier input. Beyond the plain match, the
 * tests cover silence, short frames, frames without the GSM signature and an output span too small
 * for the input.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "AudioSignals.h"
#include "GsmDecoder.h"
#include "GsmEncoder.h"
#include "GsmReference.h"

namespace {

using nox::gsm::GsmDecoder;
using nox::gsm::GsmEncoder;
using nox::gsm::kFrameBytes;
using nox::gsm::kPcmBytesPerFrame;
using nox::gsm::kSamplesPerFrame;
using nox::test::Bytes;

// Passes the last piece at its real length and leaves the padding to encodeFrame: 520 bytes go in
// as 320 and then 200.
Bytes encodeAll(GsmEncoder& encoder, std::span<const std::uint8_t> pcm) {
    Bytes coded;
    for (std::size_t start = 0; start < pcm.size(); start += kPcmBytesPerFrame) {
        std::array<std::uint8_t, kFrameBytes> frame;
        encoder.encodeFrame(pcm.subspan(start, std::min(kPcmBytesPerFrame, pcm.size() - start)), frame);
        coded.insert(coded.end(), frame.begin(), frame.end());
    }
    return coded;
}

TEST(GsmEncoder, EncodesSilenceAsTheNetworkSourceConcealmentFrame) {
    const Bytes concealment = {0xD8, 0x20, 0xA2, 0xE1, 0x5A, 0x50, 0x00, 0x49, 0x24, 0x92, 0x49, 0x24,
                               0x50, 0x00, 0x49, 0x24, 0x92, 0x49, 0x24, 0x50, 0x00, 0x49, 0x24, 0x92,
                               0x49, 0x24, 0x50, 0x00, 0x49, 0x24, 0x92, 0x49, 0x24};
    auto encoder = GsmEncoder::create();
    ASSERT_TRUE(encoder);
    // Three frames, so that the silence frame is checked on a state that has already coded
    // something, not just on a fresh one.
    const Bytes silence(3 * kPcmBytesPerFrame, 0);
    const Bytes coded = encodeAll(*encoder, silence);
    for (std::size_t f = 0; f < 3; ++f)
        EXPECT_EQ(Bytes(coded.begin() + f * kFrameBytes, coded.begin() + (f + 1) * kFrameBytes), concealment) << f;
}

TEST(GsmEncoder, MatchesLibgsmFrameByFrame) {
    const auto signal = nox::test::speechLikeSignal(8000);
    auto encoder = GsmEncoder::create();
    ASSERT_TRUE(encoder);
    EXPECT_EQ(encodeAll(*encoder, nox::test::toS16LE(signal)), nox::test::referenceEncode(signal));
}

TEST(GsmEncoder, CompletesAShortFrameWithSilence) {
    const auto signal = nox::test::speechLikeSignal(kSamplesPerFrame + 100);
    auto encoder = GsmEncoder::create();
    ASSERT_TRUE(encoder);
    // The reference pads the last 60 samples with zeros.
    EXPECT_EQ(encodeAll(*encoder, nox::test::toS16LE(signal)), nox::test::referenceEncode(signal));
}

TEST(GsmDecoder, MatchesLibgsmAndIgnoresATrailingPartialFrame) {
    const auto signal = nox::test::speechLikeSignal(4000);
    Bytes coded = nox::test::referenceEncode(signal);
    const auto expected = nox::test::toS16LE(nox::test::referenceDecode(coded));
    // The 4000 samples give 25 whole frames. The extra piece begins with the signature nibble 0xD,
    // so its length alone tells that it is no frame.
    coded.insert(coded.end(), {0xD1, 0x02, 0x03});
    auto decoder = GsmDecoder::create();
    ASSERT_TRUE(decoder);
    Bytes pcm(nox::gsm::decodedSize(coded.size()));
    EXPECT_EQ(decoder->decode(coded, pcm), expected.size());
    EXPECT_EQ(pcm, expected);
}

TEST(GsmDecoder, DecodesAFrameThatIsNotGsmAsSilenceWithoutDisturbingTheOthers) {
    const auto signal = nox::test::speechLikeSignal(3 * kSamplesPerFrame);
    const Bytes good = nox::test::referenceEncode(signal);
    Bytes withBadFrame(good.begin(), good.begin() + kFrameBytes);
    withBadFrame.insert(withBadFrame.end(), kFrameBytes, 0x00);  // no GSM signature nibble
    withBadFrame.insert(withBadFrame.end(), good.begin() + kFrameBytes, good.end());
    // The reference never sees the bad frame, so a match on the frames after it shows that the
    // decoder's state was left as it was.
    const auto reference = nox::test::toS16LE(nox::test::referenceDecode(good));

    auto decoder = GsmDecoder::create();
    ASSERT_TRUE(decoder);
    // The filler differs from silence, so the zeros expected for the bad frame must have been
    // written by decode.
    Bytes pcm(4 * kPcmBytesPerFrame, 0xEE);
    ASSERT_EQ(decoder->decode(withBadFrame, pcm), pcm.size());
    EXPECT_EQ(Bytes(pcm.begin(), pcm.begin() + kPcmBytesPerFrame), Bytes(reference.begin(), reference.begin() + kPcmBytesPerFrame));
    EXPECT_EQ(Bytes(pcm.begin() + kPcmBytesPerFrame, pcm.begin() + 2 * kPcmBytesPerFrame), Bytes(kPcmBytesPerFrame, 0));
    EXPECT_EQ(Bytes(pcm.begin() + 2 * kPcmBytesPerFrame, pcm.end()), Bytes(reference.begin() + kPcmBytesPerFrame, reference.end()));
}

TEST(GsmDecoder, DecodesOnlyTheFramesThatFitAndWritesNothingBeyond) {
    const Bytes coded = nox::test::referenceEncode(nox::test::speechLikeSignal(3 * kSamplesPerFrame));
    auto decoder = GsmDecoder::create();
    ASSERT_TRUE(decoder);
    // The span offers two frames and 60 bytes, and 40 more lie behind it. These 100 bytes must
    // keep the filler, which reveals both a partly written third frame and a write past the span.
    Bytes pcm(2 * kPcmBytesPerFrame + 100, 0xEE);
    EXPECT_EQ(decoder->decode(coded, std::span<std::uint8_t>(pcm).first(2 * kPcmBytesPerFrame + 60)),
              2 * kPcmBytesPerFrame);
    EXPECT_EQ(Bytes(pcm.begin() + 2 * kPcmBytesPerFrame, pcm.end()), Bytes(100, 0xEE));
}

}  // namespace
