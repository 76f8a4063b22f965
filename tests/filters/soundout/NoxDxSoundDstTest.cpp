/*
 * Plays numbered samples through appsrc into the sink element and compares them with what an ALSA
 * file device wrote, so a lost, repeated or reordered frame shows up as a difference. A test
 * builds a pipeline on a chosen device, sets it to PLAYING, pushes its blocks with the end of
 * stream, waits on the bus and stops the pipeline before it reads the file. Other tests look at
 * the element alone: its registration, its accepted formats and its failure on an unknown device.
 */
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "AlsaFileDevice.h"
#include "GstTestSupport.h"
#include "MediaTypes.h"
#include "TestPipeline.h"

namespace {

namespace fs = std::filesystem;

// 40 ms at 48 kHz.
constexpr std::size_t kChunkFrames = 1920;

class NoxDxSoundDstTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Comes before GStreamer starts, so that the configuration path is set before anything
        // loaded there can make ALSA read it.
        devices_ = new nox::test::AlsaFileDevices("noxdxsounddst");
        nox::test::initGstreamer();
    }

    static void TearDownTestSuite() {
        delete devices_;
        devices_ = nullptr;
    }

    // appsrc ! noxdxsounddst, with the sink playing on `device`.
    void build(const std::string& device) {
        pipeline_.emplace(std::string("appsrc name=src format=time caps=\"") + nox::media::kPcm48000TemplateCaps +
                          "\" ! noxdxsounddst name=sink");
        ASSERT_TRUE(pipeline_->isValid());
        // The device is set while the pipeline is still stopped, as the sink needs the name when
        // it opens the device.
        g_object_set(pipeline_->element("sink"), "device", device.c_str(), nullptr);
    }

    GstElement* pipeline() const { return pipeline_->get(); }

    // Pushes blocks of the given frame counts, numbered frame by frame, then the end of the stream.
    std::vector<std::int16_t> pushAll(const std::vector<std::size_t>& blocks) {
        // Also serves as the counter: its size is the number of the next frame, so the numbering
        // runs on across blocks but starts at 0 in each call.
        std::vector<std::int16_t> pushed;
        GstClockTime pts = 0;
        for (std::size_t frames : blocks) {
            std::vector<std::uint8_t> bytes(frames * 2);
            for (std::size_t i = 0; i < frames; ++i) {
                // Wraps at 32000 to stay within the positive 16-bit range: frame 32005 gets the
                // value 5.
                const auto v = static_cast<std::int16_t>(pushed.size() % 32000);
                pushed.push_back(v);
                // Writes the low byte first, as S16LE asks, whatever the host's byte order: 1920
                // is 0x0780 and becomes 80 07.
                bytes[2 * i] = static_cast<std::uint8_t>(v & 0xff);
                bytes[2 * i + 1] = static_cast<std::uint8_t>((v >> 8) & 0xff);
            }
            // 1920 frames give 40 ms, and each block starts where the one before ended.
            const GstClockTime duration = gst_util_uint64_scale(frames, GST_SECOND, 48000);
            EXPECT_EQ(pipeline_->push(bytes, pts, duration), GST_FLOW_OK);
            pts += duration;
        }
        pipeline_->endOfStream();
        return pushed;
    }

    // The first end-of-stream or error on the bus, or nothing after the time-out.
    GstMessageType waitForEnd(std::string* errorText = nullptr) {
        return pipeline_->waitForEnd(nox::test::kPipelineWait, errorText);
    }

    static std::vector<std::int16_t> readSamples(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        // The extra parentheses keep the compiler from reading this line as a function
        // declaration.
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::int16_t> samples(bytes.size() / 2);
        // Each byte goes through uint8_t first, since a signed char of 0x80 would extend its sign
        // over the high byte: 80 07 must read back as 0x0780, or 1920.
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                                   (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
        return samples;
    }

    // Shared by the whole suite, because ALSA's configuration path holds for the process and not
    // for one test.
    static nox::test::AlsaFileDevices* devices_;
    // Left empty by the tests that make the element on their own; each test has a new fixture and
    // so a new pipeline.
    std::optional<nox::test::TestPipeline> pipeline_;
};

nox::test::AlsaFileDevices* NoxDxSoundDstTest::devices_ = nullptr;

TEST_F(NoxDxSoundDstTest, IsRegisteredWithRankNoneUnderTheFilterName) {
    GstElementFactory* factory = gst_element_factory_find("noxdxsounddst");
    ASSERT_NE(factory, nullptr);
    // With rank NONE, GStreamer's automatic element selection passes this sink over, so a pipeline
    // has to name it.
    EXPECT_EQ(gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(factory)), static_cast<guint>(GST_RANK_NONE));
    EXPECT_STREQ(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_LONGNAME),
                 "Nox DxSound Destination Filter");
    GstElement* element = gst_element_factory_create(factory, nullptr);
    gchar* device = nullptr;
    // Reading a string property returns a copy that the caller must free.
    g_object_get(element, "device", &device, nullptr);
    EXPECT_STREQ(device, "default");
    g_free(device);
    gst_object_unref(element);
    gst_object_unref(factory);
}

// The first three refused formats differ from the accepted one in a single field each: rate,
// channels, then sample format. The query goes straight to the pad, so no device is opened by a
// state change.
TEST_F(NoxDxSoundDstTest, AcceptsOnly48kMono16BitPcm) {
    struct Case {
        const char* caps;
        bool accepted;
    };
    const Case cases[] = {
        {"audio/x-raw, format=S16LE, layout=interleaved, channels=1, rate=48000", true},
        {"audio/x-raw, format=S16LE, layout=interleaved, channels=1, rate=44100", false},
        {"audio/x-raw, format=S16LE, layout=interleaved, channels=2, rate=48000", false},
        {"audio/x-raw, format=S32LE, layout=interleaved, channels=1, rate=48000", false},
        {"audio/x-alaw, channels=1, rate=8000", false},
    };
    GstElement* element = gst_element_factory_make("noxdxsounddst", nullptr);
    ASSERT_NE(element, nullptr);
    GstPad* pad = gst_element_get_static_pad(element, "sink");
    for (const Case& c : cases) {
        GstCaps* caps = gst_caps_from_string(c.caps);
        EXPECT_EQ(gst_pad_query_accept_caps(pad, caps) != FALSE, c.accepted) << c.caps;
        gst_caps_unref(caps);
    }
    gst_object_unref(pad);
    gst_object_unref(element);
}

TEST_F(NoxDxSoundDstTest, PlaysIntoTheNullDevice) {
    build("null");
    ASSERT_NE(gst_element_set_state(pipeline(), GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    // 50 blocks of 40 ms make two seconds of audio.
    pushAll(std::vector<std::size_t>(50, kChunkFrames));
    std::string error;
    EXPECT_EQ(waitForEnd(&error), GST_MESSAGE_EOS) << error;
}

TEST_F(NoxDxSoundDstTest, FileDeviceHoldsExactlyTheSamplesPushedInOrder) {
    const fs::path file = devices_->dir() / "exact.raw";
    build(nox::test::AlsaFileDevices::device(file));
    ASSERT_NE(gst_element_set_state(pipeline(), GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    // Equal blocks, one twice as long (a new ring) and a short one at the end.
    std::vector<std::size_t> blocks(20, kChunkFrames);
    // Seven normal blocks come first, then the double one, then thirteen more. With the 100 frames
    // at the end that makes 42340 frames, so the numbering wraps once.
    blocks.insert(blocks.begin() + 7, 2 * kChunkFrames);
    blocks.push_back(100);
    const auto pushed = pushAll(blocks);
    std::string error;
    ASSERT_EQ(waitForEnd(&error), GST_MESSAGE_EOS) << error;
    // The file is read only after the change to NULL, when the sink has shut down and no samples
    // are still on their way to the file.
    ASSERT_EQ(gst_element_set_state(pipeline(), GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);

    // Compares the length too, so silence added to fill up the short last block would fail.
    EXPECT_EQ(readSamples(file), pushed);
}

TEST_F(NoxDxSoundDstTest, PlaysAgainAfterAStop) {
    const fs::path file = devices_->dir() / "restart.raw";
    build(nox::test::AlsaFileDevices::device(file));
    ASSERT_NE(gst_element_set_state(pipeline(), GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    auto pushed = pushAll(std::vector<std::size_t>(8, kChunkFrames));
    ASSERT_EQ(waitForEnd(), GST_MESSAGE_EOS);
    // By GStreamer's convention a device is opened on the way to READY and closed on the way to
    // NULL, so this stop ends the stream without going as far as closing.
    ASSERT_EQ(gst_element_set_state(pipeline(), GST_STATE_READY), GST_STATE_CHANGE_SUCCESS);
    ASSERT_NE(gst_element_set_state(pipeline(), GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    const auto second = pushAll(std::vector<std::size_t>(8, kChunkFrames));
    ASSERT_EQ(waitForEnd(), GST_MESSAGE_EOS);
    ASSERT_EQ(gst_element_set_state(pipeline(), GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);

    // The file must hold both runs back to back, 15360 frames each, with the numbering starting
    // again at 0 in the second.
    pushed.insert(pushed.end(), second.begin(), second.end());
    EXPECT_EQ(readSamples(file), pushed);
}

TEST_F(NoxDxSoundDstTest, UnknownDeviceFailsTheStateChangeWithAResourceError) {
    build("nox_no_such_device");
    EXPECT_EQ(gst_element_set_state(pipeline(), GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    std::string error;
    // The bus is read without going to NULL first, since a pipeline by default drops its waiting
    // messages on that change.
    EXPECT_EQ(waitForEnd(&error), GST_MESSAGE_ERROR);
    EXPECT_NE(error.find("nox_no_such_device"), std::string::npos) << error;
}

}  // namespace
