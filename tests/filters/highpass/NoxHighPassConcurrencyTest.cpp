#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "AudioSignals.h"
#include "FilterHarness.h"

namespace {

constexpr int kRate = 8000;
constexpr std::size_t kBuffer = 160;

TEST(NoxHighPassConcurrency, SettersRaceTheStreamingThreadSafely) {
    nox::test::Harness h = nox::test::makePcmHarness("noxhighpass", kRate);
    GstElement* element = h->element;
    std::atomic<int> rounds{0};
    // Also flips the element in and out of pass-through while buffers flow.
    std::jthread setter([element, &rounds](std::stop_token stop) {
        for (int i = 0; !stop.stop_requested(); ++i) {
            g_object_set(element, "stages", i % 4, "gain", (i % 2) ? 0.5f : 1.0f, "agc", i % 3 == 0, "mute",
                         i % 5 == 0, "agc-window", 1000 + (i % 7) * 1000, "agc-target", 20000 + i % 1000,
                         "agc-max-gain", 1.0f + static_cast<float>(i % 4), nullptr);
            rounds.fetch_add(1, std::memory_order_relaxed);
        }
    });
    // The buffers take a few milliseconds; on a loaded machine the setter might not
    // even have begun by then, and nothing would race.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (rounds.load() == 0 && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
    const auto tone = nox::test::cosine(1000.0, kRate, 10000.0, kBuffer);
    std::size_t received = 0;
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(gst_harness_push(h.get(), nox::test::makeBuffer(tone)), GST_FLOW_OK);
        nox::test::Buffer out(gst_harness_try_pull(h.get()));
        ASSERT_NE(out, nullptr);
        received += gst_buffer_get_size(out.get()) / sizeof(std::int16_t);
    }
    setter.request_stop();
    setter.join();
    EXPECT_EQ(received, 500 * kBuffer);
    EXPECT_GT(rounds.load(), 0);
}

}  // namespace
