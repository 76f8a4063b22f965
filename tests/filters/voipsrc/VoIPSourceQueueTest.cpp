/*
 * Tests VoIPSourceQueue on its own, without a pipeline: fill() lays a session's packets into a
 * caller's buffer, repeats the last one over a short gap, then conceals, and a thread of the queue
 * drains long backlogs while the graph does not run. Source joins a queue to a buffer for plain
 * fills, and PendingFill runs a fill on a second thread so that a test can wake it. The tests
 * share one rule of lifetime: a session outlives the queue it is attached to, or is detached
 * first. Rounds of one millisecond keep the waits short.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FakeVoIPSession.h"
#include "LossConcealer.h"
#include "NamedRows.h"
#include "VoIPSourceQueue.h"

namespace {

using nox::test::PrintTo;

using namespace std::chrono_literals;
using nox::VoIPDataType;
using nox::test::FakeVoIPSession;
using nox::voipsrc::VoIPSourceQueue;
using Bytes = std::vector<std::uint8_t>;
using Status = VoIPSourceQueue::Sample::Status;

// The second value is the length of one round of a blocking fill, so the twelve empty rounds
// before concealment take little more than 12 ms.
constexpr nox::voipsrc::VoIPSourceTiming kFast{std::chrono::milliseconds(1), std::chrono::milliseconds(1)};
// Only a failing test waits this long, so it can be generous for slow machines.
constexpr auto kWaitLimit = 5s;

// A queue with its own out buffer; each fill returns the sample's bytes too.
struct Filled {
    VoIPSourceQueue::Sample sample;
    Bytes bytes;
};

class Source {
public:
    // The queue is declared before buffer_, and members are initialised in that order, so
    // sampleBytes() can size the buffer. The session is attached last, when the state is already
    // Running; in the other order the drain thread could throw away packets that were queued
    // beforehand.
    explicit Source(FakeVoIPSession* session, int packetsPerSample = 2, bool blocking = false)
        : queue(packetsPerSample, kFast, 1234), buffer_(queue.sampleBytes()) {
        queue.setBlocking(blocking);
        queue.setGraphState(VoIPSourceQueue::GraphState::Running);
        queue.setSession(session);
    }
    Filled fill() {
        const auto sample = queue.fill(buffer_);
        // The buffer is reused and may hold bytes of an earlier, longer sample, so only the first
        // sample.bytes are copied. The copy also outlives the next fill.
        return {sample, Bytes(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(sample.bytes))};
    }
    VoIPSourceQueue queue;

private:
    Bytes buffer_;
};

// A fill on a thread of its own. The future of std::async waits for the fill
// when it goes, so a fill that a fault leaves waiting would hang the test at its
// first failed assertion; this one is woken both ways before it is waited for.
class PendingFill {
public:
    // The fill starts inside this constructor, so the graph state has to be set on the source
    // before. The object must also be declared after its source, so that it goes first while the
    // queue still exists.
    explicit PendingFill(Source& source)
        : source_(source), result_(std::async(std::launch::async, [&source] { return source.fill(); })) {}
    ~PendingFill() {
        // get() leaves the future invalid. The fill has ended then, and there is nothing to wake.
        if (!result_.valid()) return;
        source_.queue.interrupt();
        // A session detached here stays detached: after an abandoned fill the source has no
        // session left.
        source_.queue.setSession(nullptr);
    }
    PendingFill(const PendingFill&) = delete;
    PendingFill& operator=(const PendingFill&) = delete;

    std::future_status waitFor(std::chrono::milliseconds limit) const { return result_.wait_for(limit); }
    Filled get() { return result_.get(); }

private:
    Source& source_;
    std::future<Filled> result_;
};

// Tests the condition before the clock, so one that already holds succeeds at once, and gives up
// only when it fails past the limit. The condition runs on the calling thread while the queue's
// threads work on the session.
bool waitFor(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + kWaitLimit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Every odd byte is silence and every even byte silence plus at most `bound`.
void expectAlawNoise(const Bytes& bytes, int bound, const std::string& where) {
    // The assertions leave only this helper. A wrong size stops it here, but the calling test goes
    // on.
    ASSERT_EQ(bytes.size(), 160u) << where;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 2) {
            ASSERT_EQ(bytes[i], 0x55) << where << " byte " << i;
        } else {
            // The bytes are promoted to int before the subtraction, so a byte below 0x55 gives a
            // negative difference instead of wrapping. With a bound of 2 the values 0x53 to 0x57
            // pass, and with 0 only 0x55.
            ASSERT_LE(std::abs(bytes[i] - 0x55), bound) << where << " byte " << i;
        }
    }
}

struct TypeCase {
    const char* name;
    VoIPDataType::DataType type;
    std::size_t packetSize;
};

class SourceGaps : public testing::TestWithParam<TypeCase> {};

TEST_P(SourceGaps, RepeatTheLastPacketThreeTimesThenConceal) {
    FakeVoIPSession session(GetParam().type);
    Source source(&session);
    const Bytes payload(GetParam().packetSize, 0xA7);
    session.queue(payload);

    // The source takes two packets per sample, but a fill that does not block returns the one that
    // is there instead of waiting for a second.
    const Filled first = source.fill();
    EXPECT_EQ(first.bytes, payload);
    EXPECT_EQ(first.sample.dataType, GetParam().type);
    for (int repeat = 1; repeat <= VoIPSourceQueue::kRepeatLimit; ++repeat) {
        const Filled again = source.fill();
        EXPECT_EQ(again.bytes, payload) << "repeat " << repeat;
        EXPECT_EQ(again.sample.packets, 1);
    }
    // Several gaps in a row show that concealment goes on and does not fall back to repeating the
    // packet.
    for (int gap = 0; gap < 3; ++gap) {
        const Filled concealed = source.fill();
        EXPECT_EQ(concealed.sample.status, Status::Filled);
        EXPECT_EQ(concealed.sample.packets, 1);
        switch (GetParam().type) {
            case VoIPDataType::Alaw:
                // These are the first three concealed packets since the real one, well before the
                // noise starts to fade, so the full bound of 2 holds.
                expectAlawNoise(concealed.bytes, 2, "gap " + std::to_string(gap));
                break;
            case VoIPDataType::Gsm:
                EXPECT_EQ(concealed.bytes, Bytes(nox::voipsrc::kGsmSilenceFrame.begin(),
                                                 nox::voipsrc::kGsmSilenceFrame.end()));
                break;
            default:
                // Speex is concealed with a packet of zero bytes, of the same 20 bytes as its real
                // packets.
                EXPECT_EQ(concealed.bytes, Bytes(20, 0));
                break;
        }
    }
}

TEST_P(SourceGaps, ConcealAtOnceWhenNothingCameYet) {
    FakeVoIPSession session(GetParam().type);
    Source source(&session);
    // No packet has come, so there is nothing to repeat and the repeats are skipped. The gap is
    // filled with one packet of 20 ms, not with a whole sample of two.
    const Filled concealed = source.fill();
    EXPECT_EQ(concealed.sample.status, Status::Filled);
    EXPECT_EQ(concealed.bytes.size(), GetParam().packetSize);
    EXPECT_EQ(concealed.sample.duration, 20ms);
}

INSTANTIATE_TEST_SUITE_P(Table, SourceGaps,
                         testing::Values(TypeCase{"alaw", VoIPDataType::Alaw, 160},
                                         TypeCase{"gsm", VoIPDataType::Gsm, 33},
                                         TypeCase{"speex", VoIPDataType::Speex, 20}),
                         [](const auto& info) { return std::string(info.param.name); });

// Counts the concealed fills in a row. Nothing is queued at first, so the first call already
// conceals and no repeats shift the count.
TEST(SourceConcealment, AlawNoiseFadesAsTheGapGrowsAndComesBackAfterAPacket) {
    FakeVoIPSession session;
    Source source(&session);
    std::set<std::uint8_t> seen;
    for (int call = 1; call <= 12; ++call) {
        const Filled concealed = source.fill();
        // Full noise for six calls, then divided by 2, 3, ... from the seventh on.
        const int bound = call <= 6 ? 2 : 2 / (call - 5);
        // The division is on integers: call 7 gives 2 / 2 = 1, call 8 gives 2 / 3 = 0, and from
        // there on every byte has to be exact silence.
        expectAlawNoise(concealed.bytes, bound, "call " + std::to_string(call));
        if (call <= 6) {
            // Only the even bytes carry noise. They are gathered while the noise is full, since
            // the faded calls would add nothing but values near 0x55.
            for (std::size_t i = 0; i < concealed.bytes.size(); i += 2) seen.insert(concealed.bytes[i]);
        }
    }
    EXPECT_GE(seen.size(), 3u) << "the noise does not vary";

    session.queue(Bytes(160, 0x11));
    EXPECT_EQ(source.fill().bytes, Bytes(160, 0x11));
    // Uses up the repeats of the packet just played, so that the next fill conceals again.
    for (int repeat = 0; repeat < VoIPSourceQueue::kRepeatLimit; ++repeat) source.fill();
    std::set<std::uint8_t> again;
    const Filled concealed = source.fill();
    for (std::size_t i = 0; i < concealed.bytes.size(); i += 2) again.insert(concealed.bytes[i]);
    // Three different values need a bound above zero. If the fade had gone on from call 12, all of
    // these bytes would be 0x55.
    EXPECT_GE(again.size(), 3u) << "a real packet did not bring the full noise back";
}

// What one fill makes of the packets waiting, and when the next sample starts.
struct PacketsCase {
    const char* name;
    int packetsPerSample;
    std::vector<std::size_t> waiting;                // sizes of the packets queued
    std::vector<std::vector<std::size_t>> samples;   // per sample: the packet sizes laid in it
};

class SourcePackets : public testing::TestWithParam<PacketsCase> {};

TEST_P(SourcePackets, AreLaidOneAfterAnotherAndTimedTwentyMillisecondsEach) {
    FakeVoIPSession session;
    Source source(&session, GetParam().packetsPerSample);
    Bytes expectedStream;
    for (std::size_t i = 0; i < GetParam().waiting.size(); ++i) {
        // Packet i is filled with 0x10 + i, so a packet that is lost, doubled or out of order
        // shows in the bytes.
        const Bytes payload(GetParam().waiting[i], static_cast<std::uint8_t>(0x10 + i));
        session.queue(payload);
    }
    // Counts on across the samples, because packets are used up in the order in which they were
    // queued.
    std::size_t packet = 0;
    std::chrono::nanoseconds start{0};
    for (std::size_t s = 0; s < GetParam().samples.size(); ++s) {
        const Filled filled = source.fill();
        Bytes expected;
        for (std::size_t size : GetParam().samples[s]) {
            // A packet longer than a whole sample is cut to what the sample holds, and the rest is
            // gone: it does not open the next sample.
            const std::size_t laid = std::min<std::size_t>(size, source.queue.sampleBytes());
            expected.insert(expected.end(), laid, static_cast<std::uint8_t>(0x10 + packet++));
        }
        EXPECT_EQ(filled.bytes, expected) << "sample " << s;
        EXPECT_EQ(filled.sample.packets, static_cast<int>(GetParam().samples[s].size())) << "sample " << s;
        EXPECT_EQ(filled.sample.start, start) << "sample " << s;
        // Time is counted in packets, not bytes: a packet of 100 bytes and one of 160 still last
        // 40 ms together.
        EXPECT_EQ(filled.sample.duration, filled.sample.packets * 20ms) << "sample " << s;
        start += filled.sample.duration;
    }
}

// In aPacketThatDoesNotFitWaitsForTheNext, 160 + 200 = 360 bytes are more than a sample of two
// holds. The 200 is kept back whole, and 200 + 100 = 300 then fit into the second sample. A packet
// that was taken from the session is thus not lost when there is no room for it.
INSTANTIATE_TEST_SUITE_P(
    Table, SourcePackets,
    testing::Values(PacketsCase{"twoQueuedMakeOneSample", 2, {160, 160}, {{160, 160}}},
                    PacketsCase{"oneQueuedMakesAShortSample", 2, {160}, {{160}}},
                    PacketsCase{"fiveQueued", 2, {160, 160, 160, 160, 160}, {{160, 160}, {160, 160}, {160}}},
                    PacketsCase{"onePacketPerSample", 1, {160, 160}, {{160}, {160}}},
                    PacketsCase{"differentSizesByARunningOffset", 2, {100, 160}, {{100, 160}}},
                    PacketsCase{"aPacketThatDoesNotFitWaitsForTheNext", 2, {160, 200, 100}, {{160}, {200, 100}}},
                    PacketsCase{"aPayloadLongerThanASampleIsCut", 2, {400}, {{400}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SourcePackets, EmptyPayloadsAreDroppedAndStreamingGoesOn) {
    FakeVoIPSession session;
    Source source(&session);
    session.queue({});
    session.queue(Bytes(160, 0x21));
    session.queue({});
    session.queue(Bytes(160, 0x22));
    // One fill passes over both empty payloads and still collects two real packets. An empty one
    // counts neither as a packet of the sample nor as the end of what is waiting.
    Filled filled = source.fill();
    EXPECT_EQ(filled.sample.status, Status::Filled);
    Bytes expected(160, 0x21);
    expected.insert(expected.end(), 160, 0x22);
    EXPECT_EQ(filled.bytes, expected);

    session.queue({});
    filled = source.fill();  // nothing but an empty payload: the last packet is repeated
    EXPECT_EQ(filled.sample.status, Status::Filled);
    EXPECT_EQ(filled.bytes, Bytes(160, 0x22));
    session.queue(Bytes(160, 0x23));
    // The empty payload did not disturb anything: the next real packet is played at once instead
    // of another repeat.
    EXPECT_EQ(source.fill().bytes, Bytes(160, 0x23));
}

TEST(SourceTiming, RestartBeginsAtZeroAndTheTimeNeverGoesBack) {
    FakeVoIPSession session;
    Source source(&session);
    std::chrono::nanoseconds end{0};
    for (int i = 0; i < 6; ++i) {
        // Odd rounds play two packets of 20 ms, and even ones conceal or repeat a single one. The
        // samples so start at 0, 20, 60, 80, 120 and 140 ms, with no gap between the kinds.
        if (i % 2) session.queuePackets(2, 160);
        const Filled filled = source.fill();
        EXPECT_EQ(filled.sample.start, end);
        end = filled.sample.start + filled.sample.duration;
    }
    source.queue.restart();
    // The session stays attached over the restart and only the clock goes back to zero.
    EXPECT_EQ(source.fill().sample.start, 0ns);
}

TEST(SourceSession, WithoutOneTheStreamEnds) {
    VoIPSourceQueue queue(2, kFast, 1);
    Bytes buffer(queue.sampleBytes());
    // Without a session the fill returns at once with the end of the stream. It neither waits nor
    // conceals.
    EXPECT_EQ(queue.fill(buffer).status, Status::EndOfStream);
    // The flag belongs to an attached session: the call reports false and leaves the flag down.
    EXPECT_FALSE(queue.setFlush(true));
    EXPECT_FALSE(queue.flush());

    FakeVoIPSession session;
    queue.setSession(&session);
    // The end of the stream is not final. The same queue fills again once it has a session, and
    // ends again when that is taken away.
    EXPECT_EQ(queue.fill(buffer).status, Status::Filled);
    queue.setSession(nullptr);
    EXPECT_EQ(queue.fill(buffer).status, Status::EndOfStream);
}

// The fill reports the type in its status rather than by an exception, and does not pass it off as
// a gap to conceal.
TEST(SourceSession, AnUnknownPayloadTypeIsReported) {
    FakeVoIPSession session(static_cast<VoIPDataType::DataType>(7));
    Source source(&session);
    EXPECT_EQ(source.fill().sample.status, Status::UnknownType);
}

// Blocking fills: the call of getData that first answers with a packet, and
// what the sample then holds (1 packet, the packet doubled after a long wait,
// or concealment after 12 empty rounds).
struct BlockingCase {
    const char* name;
    // Counted from 1, so a packet delivered on call n is preceded by n - 1 empty rounds.
    int deliveredOnCall;
    int packets;
    bool concealed;
};

class BlockingFill : public testing::TestWithParam<BlockingCase> {};

TEST_P(BlockingFill, WaitsThenCatchesUpOrConceals) {
    FakeVoIPSession session;
    Source source(&session, 2, true);
    const Bytes payload(160, 0x42);
    // The fake counts the calls instead of the time that passes, so the rows do not depend on how
    // fast the rounds run.
    session.deliverOnCall(GetParam().deliveredOnCall, payload);
    const Filled filled = source.fill();
    ASSERT_EQ(filled.sample.status, Status::Filled);
    EXPECT_EQ(filled.sample.packets, GetParam().packets);
    // The doubled packet counts as two in the duration also, so the timeline catches up with the
    // time lost in waiting.
    EXPECT_EQ(filled.sample.duration, GetParam().packets * 20ms);
    if (GetParam().concealed) {
        ASSERT_EQ(filled.bytes.size(), 320u);
        // The check takes exactly one packet of 160 bytes, so the concealed sample is looked at in
        // halves. The full bound applies to both.
        expectAlawNoise(Bytes(filled.bytes.begin(), filled.bytes.begin() + 160), 2, "first");
        expectAlawNoise(Bytes(filled.bytes.begin() + 160, filled.bytes.end()), 2, "second");
    } else {
        Bytes expected;
        for (int p = 0; p < GetParam().packets; ++p) expected.insert(expected.end(), payload.begin(), payload.end());
        EXPECT_EQ(filled.bytes, expected);
    }
}

// The steps lie between the rows: calls 1 to 8 give the packet once, calls 9 to 12 give it twice,
// and on a 13th call it would come too late, as the twelve empty rounds have led to concealment.
INSTANTIATE_TEST_SUITE_P(Table, BlockingFill,
                         testing::Values(BlockingCase{"packetWaiting", 1, 1, false},
                                         BlockingCase{"shortWait", 8, 1, false},
                                         BlockingCase{"longWaitDoublesThePacket", 9, 2, false},
                                         BlockingCase{"lastRound", 12, 2, false},
                                         BlockingCase{"twelveEmptyRoundsConceal", 13, 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BlockingFill, IsWokenByAnInterruptAndFillsAgainAfterResume) {
    FakeVoIPSession session;
    Source source(&session, 2, true);
    source.queue.setGraphState(VoIPSourceQueue::GraphState::Paused);  // so it waits for good
    PendingFill pending(source);
    // A running fill would have concealed after twelve rounds of 1 ms. Still waiting after 50 ms
    // shows that a paused one does not give up.
    EXPECT_EQ(pending.waitFor(50ms), std::future_status::timeout) << "a paused blocking fill concealed";
    source.queue.interrupt();
    ASSERT_EQ(pending.waitFor(kWaitLimit), std::future_status::ready);
    EXPECT_EQ(pending.get().sample.status, Status::Interrupted);
    // The interrupt is a state, not a single wake-up: a fill that starts later returns at once as
    // well. Without this, a thread that comes back to fill just after the interrupt would wait
    // again.
    EXPECT_EQ(source.fill().sample.status, Status::Interrupted) << "until resumed";

    source.queue.resume();
    session.queue(Bytes(160, 0x31));
    EXPECT_EQ(source.fill().bytes, Bytes(160, 0x31));
}

TEST(BlockingFill, TakesAPacketThatArrivesWhileWaiting) {
    FakeVoIPSession session;
    Source source(&session, 2, true);
    source.queue.setGraphState(VoIPSourceQueue::GraphState::Paused);
    PendingFill pending(source);
    // Gives the fill time to start waiting. Should it start later, it finds the packet already
    // queued and the result is the same.
    std::this_thread::sleep_for(20ms);
    session.queue(Bytes(160, 0x32));
    ASSERT_EQ(pending.waitFor(kWaitLimit), std::future_status::ready);
    // The packet comes once: while paused, a long wait does not double it.
    EXPECT_EQ(pending.get().bytes, Bytes(160, 0x32));
}

TEST(BlockingFill, AnArrivalEndsTheWaitAtOnceNotAtTheRoundsEnd) {
    FakeVoIPSession session;
    // Rounds far longer than the test: only the session's notice can end the wait.
    VoIPSourceQueue queue(2, {std::chrono::milliseconds(1), std::chrono::milliseconds(60000)}, 1234);
    queue.setBlocking(true);
    queue.setGraphState(VoIPSourceQueue::GraphState::Running);
    queue.setSession(&session);
    Bytes out(queue.sampleBytes());
    // The thread uses queue and out by reference. Both are declared before the future, so they
    // outlive the wait in its destructor.
    auto filled = std::async(std::launch::async, [&] { return queue.fill(out); });
    std::this_thread::sleep_for(20ms);
    session.queue(Bytes(160, 0x33));
    const bool woken = filled.wait_for(kWaitLimit) == std::future_status::ready;
    // Has to come before the assertion: a failing one leaves the test, and the future's destructor
    // would then sit through a round of a minute.
    if (!woken) queue.interrupt();
    ASSERT_TRUE(woken) << "the fill slept on to its round's end";
    const auto sample = filled.get();
    EXPECT_EQ(sample.bytes, 160u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 160), Bytes(160, 0x33));
    // Once detached the queue hears nothing more of the session.
    queue.setSession(nullptr);
    session.queue(Bytes(160, 0x34));
}

TEST(BlockingFill, EndsTheStreamWhenTheSessionIsDetachedWhileWaiting) {
    FakeVoIPSession session;
    Source source(&session, 2, true);
    source.queue.setGraphState(VoIPSourceQueue::GraphState::Paused);
    PendingFill pending(source);
    std::this_thread::sleep_for(20ms);
    // Detaching from another thread wakes the waiting fill, which reports the end of the stream
    // and not an interrupt, so a caller can tell the two apart.
    source.queue.setSession(nullptr);
    ASSERT_EQ(pending.waitFor(kWaitLimit), std::future_status::ready);
    EXPECT_EQ(pending.get().sample.status, Status::EndOfStream);
}

// Draining while the graph does not run: in which states, from how many packets.
struct DrainCase {
    const char* name;
    VoIPSourceQueue::GraphState state;
    int waiting;
    bool drained;
};

class SourceDrain : public testing::TestWithParam<DrainCase> {};

TEST_P(SourceDrain, EmptiesALongQueueOnlyWhileNotRunning) {
    FakeVoIPSession session;
    VoIPSourceQueue queue(2, kFast, 1);
    queue.setGraphState(GetParam().state);
    // The state is set and the packets are queued before the session is attached, so the drain
    // thread sees the final count at its first look.
    session.queuePackets(GetParam().waiting, 160);
    queue.setSession(&session);
    if (GetParam().drained) {
        EXPECT_TRUE(waitFor([&] { return session.waiting() == 0; }));
        EXPECT_TRUE(queue.flush());
    } else {
        // Several rounds of the drain thread go by without draining.
        if (GetParam().state != VoIPSourceQueue::GraphState::Running) {
            EXPECT_TRUE(waitFor([&] { return session.countQueries() >= 5; }));
        }
        std::this_thread::sleep_for(10ms);
        EXPECT_EQ(session.waiting(), GetParam().waiting);
        EXPECT_FALSE(queue.flush());
    }
    queue.setSession(nullptr);
}

// Draining starts above 50 packets: 51 are thrown away and 50 are kept. While running, even 60
// stay, because they are the audio to be played.
INSTANTIATE_TEST_SUITE_P(
    Table, SourceDrain,
    testing::Values(DrainCase{"paused", VoIPSourceQueue::GraphState::Paused, 51, true},
                    DrainCase{"stopped", VoIPSourceQueue::GraphState::Stopped, 60, true},
                    DrainCase{"pausedAtTheLimit", VoIPSourceQueue::GraphState::Paused, 50, false},
                    DrainCase{"running", VoIPSourceQueue::GraphState::Running, 60, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SourceDrain, KeepsDrainingUntilTheFlagIsCleared) {
    FakeVoIPSession session;
    VoIPSourceQueue queue(2, kFast, 1);
    queue.setGraphState(VoIPSourceQueue::GraphState::Paused);
    queue.setSession(&session);
    session.queuePackets(60, 160);
    // Both are asked in one condition, so the test goes on only when the queue is empty and the
    // flag is up at the same time.
    ASSERT_TRUE(waitFor([&] { return session.waiting() == 0 && queue.flush(); }));

    session.queuePackets(10, 160);  // few, but the flag is still set
    EXPECT_TRUE(waitFor([&] { return session.waiting() == 0; }));

    // The count is no longer above the limit, so with the flag down the thread has no reason to
    // drain the next ten.
    ASSERT_TRUE(queue.setFlush(false));
    session.queuePackets(10, 160);
    // Read after the packets are queued, so the five further queries are made with all ten
    // waiting.
    const int queries = session.countQueries();
    EXPECT_TRUE(waitFor([&] { return session.countQueries() >= queries + 5; }));
    EXPECT_EQ(session.waiting(), 10);
    queue.setSession(nullptr);
}

TEST(SourceDrain, StopsWhenTheSessionIsDetached) {
    FakeVoIPSession session;
    {
        VoIPSourceQueue queue(2, kFast, 1);
        // No graph state is set here: a new queue counts as not running, so its drain thread
        // starts asking at once.
        queue.setSession(&session);
        ASSERT_TRUE(waitFor([&] { return session.countQueries() > 0; }));
        queue.setSession(nullptr);
        // Taken right after the detach. It must not move over the next 20 ms, many rounds of the
        // thread, so setSession(nullptr) has to return only when the thread has let go of the
        // session.
        const int queries = session.countQueries();
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(session.countQueries(), queries);
        // The queue is destroyed at the end of this block with the session still attached, and the
        // session outlives it.
        queue.setSession(&session);  // the object's end stops the thread too
    }
}

}  // namespace
