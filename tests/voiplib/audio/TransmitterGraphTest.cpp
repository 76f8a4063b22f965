// The transmitter: requests, relay, and recording into A-law WAV files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "AudioSignals.h"
#include "BranchGraphTestBase.h"
#include "NamedRows.h"
#include "nox/VoIPTransmitter.h"

namespace nox::test {
namespace {

using nox::test::PrintTo;

namespace fs = std::filesystem;

// What readWav() found. valid stays false unless the whole file checks out, so the other fields
// count only when it is set.
struct WavFacts {
    bool valid = false;
    int format = 0;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    std::vector<std::uint8_t> data;
};

// Puts four little-endian bytes together: 40 1F 00 00 gives 0x1F40, which is 8000. The last byte
// is widened to unsigned before the shift, since a value of 0x80 or more would run into the sign
// bit of an int. The caller makes sure that four bytes are there.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

/// Reads a WAV file whose sizes agree with its length.
WavFacts readWav(const fs::path& path) {
    // A file that cannot be opened yields no bytes and so fails the length check below.
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    WavFacts wav;
    // The RIFF size leaves out the first 8 bytes, so a file of 1058 bytes must state 1050. A
    // recording whose header was not completed on closing is caught here.
    if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
        std::string(b.begin() + 8, b.begin() + 12) != "WAVE" || le32(b, 4) != b.size() - 8) {
        return wav;
    }
    bool format = false;
    // Walks the chunks after the 12-byte header; each has a 4-byte id and a 4-byte size ahead of
    // its body.
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::string id(b.begin() + at, b.begin() + at + 4);
        const std::uint32_t size = le32(b, at + 4);
        // Checked before the body is touched, so a size reaching past the end of the file cannot
        // cause a read beyond the buffer.
        if (at + 8 + size > b.size()) return wav;
        // 16 bytes is the least a format chunk holds, and it covers the furthest field read here,
        // the bit depth at offsets 22 and 23.
        if (id == "fmt " && size >= 16) {
            wav.format = b[at + 8] | b[at + 9] << 8;
            wav.channels = b[at + 10] | b[at + 11] << 8;
            wav.rate = static_cast<int>(le32(b, at + 12));
            wav.bits = b[at + 22] | b[at + 23] << 8;
            format = true;
        } else if (id == "data") {
            wav.data.assign(b.begin() + at + 8, b.begin() + at + 8 + size);
            // The format must have come before the data, and the data must end exactly where the
            // file does.
            wav.valid = format && at + 8 + size == b.size();
            return wav;
        }
        // Chunks start at even offsets, so an odd size is followed by a pad byte: a body of 17
        // bytes moves on by 8 + 17 + 1 = 26.
        at += 8 + size + (size & 1);
    }
    return wav;
}

// Checks the file's header, then picks the tone out of the recording and measures its frequency.
void expectAlawTone(const fs::path& path) {
    const WavFacts wav = readWav(path);
    ASSERT_TRUE(wav.valid) << path;
    // 6 is the WAVE format code for A-law, which stores one byte a sample; 160 bytes are therefore
    // 20 ms at 8000 Hz.
    EXPECT_EQ(wav.format, 6) << path;
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.rate, 8000);
    EXPECT_EQ(wav.bits, 8);
    // The recording runs on through the squelch's pauses: only the loud 20 ms
    // blocks are the link's tone.
    std::vector<std::int16_t> tone;
    // The condition leaves out a last block shorter than 160 bytes.
    for (std::size_t block = 0; block + 160 <= wav.data.size(); block += 160) {
        std::vector<std::int16_t> samples;
        for (std::size_t i = block; i < block + 160; ++i) samples.push_back(gateway::alawToLinear(wav.data[i]));
        if (rms(samples) > 1000.0) tone.insert(tone.end(), samples.begin(), samples.end());
    }
    // The tone grows by whole blocks, so more than 800 samples means at least six loud blocks, 120
    // ms.
    ASSERT_GT(tone.size(), 800u) << path;
    EXPECT_NEAR(toneFrequency(tone, 8000), 1000.0, 20.0) << path;
}

/// Names the recording callback hands out, and how often it was asked.
struct NameSource {
    std::vector<std::string> names;
    int asked = 0;
    // Static, so that it fits a plain function pointer; the context carries the NameSource it
    // works on.
    static void next(std::string& name, void* context) {
        auto* self = static_cast<NameSource*>(context);
        // Once the list is used up the name is left as it was passed in, but the call still counts
        // in asked.
        if (static_cast<std::size_t>(self->asked) < self->names.size()) name = self->names[self->asked];
        ++self->asked;
    }
};

// Holds the link to main_ and a recording folder for the running test. recorder() or relay()
// builds graph_, which add(), reaches() and relayTo() then use, so one of the two comes first in a
// test.
class TransmitterGraphTest : public BranchGraphTest {
protected:
    void SetUp() override {
        BranchGraphTest::SetUp();
        own_ = link(main_);
        ASSERT_TRUE(own_.channel);
        // The process id and the test's name keep parallel runs apart. A parameterized test has a
        // slash in its name, which makes this a nested path.
        folder_ = fs::temp_directory_path() / ("nox-recordings-" + std::to_string(::getpid()) + "-" +
                                               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        // Destroying the graph closes a recording still open, which has to happen before its
        // folder is deleted.
        graph_.reset();
        fs::remove_all(folder_);
        BranchGraphTest::TearDown();
    }

    // Builds a recording transmitter: first is the file to begin with, seconds the inactivity
    // period after which a paused recording is closed, with 0 for no limit, and names answers the
    // callback for later files.
    VoIPTransmitter& recorder(const std::string& first, int seconds, NameSource& names) {
        graph_ = std::make_unique<VoIPTransmitter>("dispatcher", "secret", *own_.channel, *own_.session, first,
                                                   seconds, &NameSource::next, &names);
        EXPECT_TRUE(graph_->init());
        return *graph_;
    }
    VoIPTransmitter& relay() {
        // With an empty file name, no period and no callback the graph relays without recording.
        graph_ = std::make_unique<VoIPTransmitter>("dispatcher", "secret", *own_.channel, *own_.session, "", 0,
                                                   nullptr, nullptr);
        EXPECT_TRUE(graph_->init());
        return *graph_;
    }
    bool add(TestGateway& server) {
        TestLink broadcast = link(server);
        return graph_->addVoIPRenderer(server.login, server.password, std::move(broadcast.channel),
                                       std::move(broadcast.session));
    }
    bool reaches(std::int32_t state) {
        // start(), pause() and stop() merely post a request that a worker carries out at its next
        // poll, so a state has to be waited for and not read right after the call.
        return eventually([&] { return graph_->getGraphState() == state; }, 3s);
    }
    /// Lets the link's gateway talk for `time`.
    void talk(std::chrono::milliseconds time) {
        // A failed assertion in here ends talk() but not the test that called it; the checks on
        // the recorded tone then fail as well.
        ASSERT_TRUE(startTone());
        std::this_thread::sleep_for(time);
        main_.rtp.stopTone();
    }
    /// The gateway streams to where the console's packets come from: it waits for the first.
    bool startTone() {
        // Payload 1 at 1000 Hz, the frequency expectAlawTone() looks for later.
        return eventually([&] { return main_.rtp.startTone(1, 1000.0); }, 10s);
    }
    /// Lets the link's gateway talk until `server` has had `packets` of it relayed.
    bool relayTo(TestGateway& server, std::size_t packets) {
        // Drops what arrived earlier, so the count covers only packets sent from here on.
        server.rtp.clearReceived();
        if (!startTone()) return false;
        // The result is kept until the tone has been stopped, so a failed wait does not leave the
        // gateway talking.
        const bool relayed = server.rtp.waitForPackets(packets, 10s);
        main_.rtp.stopTone();
        return relayed;
    }
    std::string at(const std::string& name) const { return (folder_ / name).string(); }

    TestGateway main_{1, "dispatcher"};
    TestLink own_;
    fs::path folder_;
    std::unique_ptr<VoIPTransmitter> graph_;
};

// The requests are raw numbers: 2 starts, 1 pauses, and 0 falls to the default case, which stops.
struct RequestRow {
    const char* name;
    std::vector<int> requests;  ///< posted within one poll
    std::int32_t state;
    bool keyed;  ///< whether the broadcast server was ever keyed
};

class TransmitterRequestTest : public TransmitterGraphTest, public testing::WithParamInterface<RequestRow> {};

// Posts several requests into one long poll period and checks both the state that results and
// whether the server was keyed on the way there.
TEST_P(TransmitterRequestTest, OnlyTheLatestRequestOfAPollIsCarriedOut) {
    TestGateway server(1, "relay");
    relay();
    ASSERT_TRUE(add(server));
    // The worker takes up the long poll at its next short one; the requests then
    // fall well inside the long poll, whatever the machine's load delays.
    audio::BranchPeriods::requestPollMs.store(1000);
    std::this_thread::sleep_for(300ms);
    for (int request : GetParam().requests) {
        switch (request) {
            case VoIPTransmitter::kStartRequest:
                EXPECT_TRUE(graph_->start());
                break;
            case VoIPTransmitter::kPauseRequest:
                EXPECT_TRUE(graph_->pause());
                break;
            default:
                EXPECT_TRUE(graph_->stop());
        }
    }
    EXPECT_TRUE(reaches(GetParam().state));
    // 1100 ms outlasts the poll of 1000 ms. For StartThenStop this is the wait that matters: the
    // graph may be stopped before the worker has even looked, so reaches() alone could return too
    // early.
    std::this_thread::sleep_for(1100ms);  // a later poll changes nothing
    EXPECT_EQ(graph_->getGraphState(), GetParam().state);
    const auto sent = server.pttSent();
    // Looks for a key at any time, so a start that was carried out and then undone shows up even
    // though the final state is right.
    EXPECT_EQ(std::find(sent.begin(), sent.end(), 1) != sent.end(), GetParam().keyed);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, TransmitterRequestTest,
    testing::Values(RequestRow{"Start", {2}, VoIPController::kGraphRunning, true},
                    RequestRow{"StartThenPause", {2, 1}, VoIPController::kGraphPaused, false},
                    RequestRow{"PauseThenStart", {1, 2}, VoIPController::kGraphRunning, true},
                    RequestRow{"StartThenStop", {2, 0}, VoIPController::kGraphStopped, false},
                    RequestRow{"StopPauseStart", {0, 1, 2}, VoIPController::kGraphRunning, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransmitterGraphTest, TheRelayPausesWithTheSquelchAndWritesNoFile) {
    TestGateway server(1, "relay");
    relay();
    ASSERT_TRUE(add(server));
    ASSERT_TRUE(graph_->start());
    ASSERT_TRUE(reaches(VoIPController::kGraphRunning));
    EXPECT_TRUE(server.waitForPtt(1));
    // Waits for real packets, because a running state and a keyed server do not prove that audio
    // flows.
    EXPECT_TRUE(relayTo(server, 10)) << "the link's audio is relayed";
    ASSERT_TRUE(graph_->pause());
    ASSERT_TRUE(reaches(VoIPController::kGraphPaused));
    EXPECT_TRUE(server.waitForPtt(0));
    EXPECT_TRUE(fs::is_empty(folder_));
}

// Two pauses against a period of 1 s: the first lasts about 300 ms and the recording goes on in
// first.wav, the second is left to run out, which closes the file and sends the next start to
// second.wav.
TEST_F(TransmitterGraphTest, APausedRecordingKeepsItsFileUntilTheInactivityPeriodEnds) {
    NameSource names{{at("second.wav")}};
    TestGateway server(1, "relay");
    recorder(at("first.wav"), 1, names);
    ASSERT_TRUE(add(server));
    EXPECT_EQ(graph_->branchAt(0)->teePad(), 1) << "tee output 0 feeds the recorder";

    ASSERT_TRUE(graph_->start());
    ASSERT_TRUE(reaches(VoIPController::kGraphRunning));
    EXPECT_EQ(graph_->recordingFile(), at("first.wav"));
    talk(300ms);
    graph_->pause();
    ASSERT_TRUE(reaches(VoIPController::kGraphPaused));
    EXPECT_TRUE(server.waitForPtt(0)) << "the pause ends the servers' PTT";
    std::this_thread::sleep_for(300ms);
    graph_->start();  // within the period: the same file goes on
    ASSERT_TRUE(reaches(VoIPController::kGraphRunning));
    EXPECT_TRUE(server.waitForPtt(1));
    EXPECT_EQ(graph_->recordingFile(), at("first.wav"));
    talk(300ms);
    graph_->pause();
    ASSERT_TRUE(reaches(VoIPController::kGraphStopped)) << "the period ran out";
    EXPECT_EQ(graph_->recordingFile(), "");
    // The file must be complete as soon as the stopped state shows, while the graph itself still
    // exists.
    expectAlawTone(at("first.wav"));

    graph_->start();
    ASSERT_TRUE(reaches(VoIPController::kGraphRunning));
    // One question in all: the first file came from the constructor, and resuming within the
    // period did not ask.
    EXPECT_EQ(names.asked, 1);
    EXPECT_EQ(graph_->recordingFile(), at("second.wav"));
    talk(300ms);
    graph_.reset();
    expectAlawTone(at("second.wav"));
    // Exactly the two named files, so neither the pause nor the resume created another.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2);
}

TEST_F(TransmitterGraphTest, ACallbackWithoutANameAfterInactivityGivesTheNextNumber) {
    NameSource names;  // names nothing
    recorder(at("rec.wav"), 1, names);
    graph_->start();
    ASSERT_TRUE(reaches(VoIPController::kGraphRunning));
    talk(200ms);
    graph_->pause();
    ASSERT_TRUE(reaches(VoIPController::kGraphStopped));
    graph_->start();
    ASSERT_TRUE(reaches(VoIPController::kGraphRunning));
    EXPECT_EQ(names.asked, 1);
    // The number goes between the stem and the extension of the last name: rec.wav becomes
    // rec-1.wav.
    EXPECT_EQ(graph_->recordingFile(), at("rec-1.wav"));
    talk(200ms);
    graph_.reset();
    expectAlawTone(at("rec.wav"));
    expectAlawTone(at("rec-1.wav"));
}

TEST_F(TransmitterGraphTest, WithPeriodZeroTheFileNeverRotatesAndARestartTakesTheNextNumber) {
    NameSource names{{at("never.wav")}};
    recorder(at("rec.wav"), 0, names);
    graph_->start();
    ASSERT_TRUE(reaches(VoIPController::kGraphRunning));
    talk(200ms);
    graph_->pause();
    // Longer than the 1 s period that ends a recording in the other tests, so a 0 taken for a
    // short period would show as a stopped graph.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(graph_->getGraphState(), VoIPController::kGraphPaused);
    EXPECT_EQ(graph_->recordingFile(), at("rec.wav"));
    talk(200ms);

    graph_->stop();
    ASSERT_TRUE(reaches(VoIPController::kGraphStopped));
    expectAlawTone(at("rec.wav"));
    graph_->start();
    ASSERT_TRUE(reaches(VoIPController::kGraphRunning));
    EXPECT_EQ(graph_->recordingFile(), at("rec-1.wav")) << "a written file is never opened again";
    // The name after an explicit stop comes from counting on, not from the callback, although
    // never.wav was on offer.
    EXPECT_EQ(names.asked, 0);
    talk(200ms);
    graph_.reset();
    expectAlawTone(at("rec-1.wav"));
}

TEST_F(TransmitterGraphTest, ABranchChangeClosesTheFileValidAndTheRestartTakesTheNextNumber) {
    NameSource names;
    TestGateway server(1, "relay");
    // 30 s cannot run out during the test, so the closed file below is due to the added branch
    // alone.
    recorder(at("rec.wav"), 30, names);
    graph_->start();
    ASSERT_TRUE(reaches(VoIPController::kGraphRunning));
    talk(200ms);
    ASSERT_TRUE(add(server));
    // Read without reaches(): the graph is already stopped when add() returns, unlike after a
    // posted stop().
    EXPECT_EQ(graph_->getGraphState(), VoIPController::kGraphStopped) << "a branch change leaves the graph stopped";
    expectAlawTone(at("rec.wav"));
    graph_->start();
    ASSERT_TRUE(reaches(VoIPController::kGraphRunning));
    EXPECT_EQ(graph_->recordingFile(), at("rec-1.wav"));
    graph_.reset();
    EXPECT_FALSE(fs::exists(at("rec-1.wav"))) << "a recording that got no audio leaves no header-only file";
    expectAlawTone(at("rec.wav"));
}

struct SquatterRow {
    const char* name;
    bool symlink;
};

class TransmitterSquatterTest : public TransmitterGraphTest, public testing::WithParamInterface<SquatterRow> {};

// Puts a file or a symlink where the recording should go. The transmitter has to move on to
// rec-1.wav, because writing to the taken name would destroy the file or, through the link, the
// victim it points to.
TEST_P(TransmitterSquatterTest, WhatIsAlreadyAtTheNameIsLeftUntouched) {
    const fs::path victim = folder_ / "victim.txt";
    std::ofstream(victim) << "keep";
    if (GetParam().symlink) {
        fs::create_symlink(victim, folder_ / "rec.wav");
    } else {
        std::ofstream(folder_ / "rec.wav") << "keep";
    }
    NameSource names;
    recorder(at("rec.wav"), 0, names);
    graph_->start();
    ASSERT_TRUE(reaches(VoIPController::kGraphRunning));
    EXPECT_EQ(graph_->recordingFile(), at("rec-1.wav"));
    talk(200ms);
    graph_.reset();
    expectAlawTone(at("rec-1.wav"));
    std::ifstream kept(GetParam().symlink ? victim : folder_ / "rec.wav");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
    // The entry is still of the same kind, so the link was not replaced by a plain file either.
    EXPECT_EQ(fs::is_symlink(folder_ / "rec.wav"), GetParam().symlink);
}

INSTANTIATE_TEST_SUITE_P(Squatters, TransmitterSquatterTest,
                         testing::Values(SquatterRow{"File", false}, SquatterRow{"Symlink", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransmitterGraphTest, AFileThatCannotBeCreatedLeavesTheRelayRunningUnrecorded) {
    TestGateway server(1, "relay");
    NameSource names;
    // The folder "missing" is not there, so opening the file fails; the graph must still run, with
    // an empty recordingFile(), and relay.
    recorder(at("missing/rec.wav"), 0, names);
    ASSERT_TRUE(add(server));
    graph_->start();
    ASSERT_TRUE(reaches(VoIPController::kGraphRunning));
    EXPECT_EQ(graph_->recordingFile(), "");
    EXPECT_TRUE(relayTo(server, 10));
}

TEST_F(TransmitterGraphTest, AStreamThatStopsWithTheSquelchOpenGoesOnInPacketSizedPackets) {
    TestGateway alaw(1, "relay-a");
    TestGateway gsm(2, "relay-g");
    relay();
    for (TestGateway* server : {&alaw, &gsm}) ASSERT_TRUE(add(*server));
    ASSERT_TRUE(graph_->start());
    ASSERT_TRUE(reaches(VoIPController::kGraphRunning));
    // Proves that the stream was flowing before it breaks off; relayTo() stops the tone when it
    // returns.
    ASSERT_TRUE(relayTo(alaw, 10));
    // The gateway falls silent, the squelch stays open: the network source fills
    // the gap with its concealment, which leaves one packet time a packet.
    for (TestGateway* server : {&alaw, &gsm}) {
        // Cleared just before the wait for that server, so the 25 packets, half a second of audio,
        // were sent after the gateway fell silent.
        server->rtp.clearReceived();
        EXPECT_TRUE(server->rtp.waitForPackets(25, 10s)) << server->login;
        EXPECT_TRUE(server->rtp.wrongSizes().empty()) << server->login;
    }
}

TEST_F(TransmitterGraphTest, ANegativeInactivityPeriodIsRefused) {
    NameSource names{{at("next.wav")}};
    recorder(at("rec.wav"), 1, names);
    // Had -5 been taken as no limit, like 0, the graph would stay paused and the last wait would
    // fail.
    graph_->setTransmitterInactivityPeriod(-5);
    graph_->start();
    ASSERT_TRUE(reaches(VoIPController::kGraphRunning));
    graph_->pause();
    ASSERT_TRUE(reaches(VoIPController::kGraphStopped)) << "the period of 1 s still holds";
}

}  // namespace
}  // namespace nox::test
