// Behaviour that plain TCP and TLS streams share, run against both.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "SocketTestSupport.h"

namespace nox::test {
namespace {

// Each test gets its own connected pair of the kind given by the parameter, so closing or breaking
// a stream cannot affect the next test.
class ClientStreamTest : public testing::TestWithParam<StreamKind> {
protected:
    PairMaker maker_{GetParam()};
    // Must stay below maker_: members are initialized in order of declaration, and the maker has
    // to exist before it can connect.
    ConnectedPair pair_ = maker_.connect();
};

std::string textOf(std::span<const std::byte> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TEST_P(ClientStreamTest, CarriesBytesBothWays) {
    EXPECT_TRUE(pair_.client->isConnected());
    ASSERT_TRUE(pair_.client->writeAll(bytesOf("request")));
    std::vector<std::byte> got(7);
    ASSERT_EQ(pair_.server->readExactly(got, 2s).status, IoStatus::Ok);
    EXPECT_EQ(textOf(got), "request");

    ASSERT_TRUE(pair_.server->writeAll(bytesOf("answer")));
    // readExactly fills the whole span, so the buffer must have the exact length of the answer; a
    // seventh byte would make it wait until the timeout.
    got.resize(6);
    const ReadResult read = pair_.client->readExactly(got, 2s);
    EXPECT_EQ(read.status, IoStatus::Ok);
    EXPECT_EQ(read.bytes, 6u);
    EXPECT_EQ(textOf(got), "answer");
}

TEST_P(ClientStreamTest, ReadWaitsNoLongerThanItsTimeout) {
    std::vector<std::byte> got(4);
    ReadResult read{};
    const auto took = timed([&] { read = pair_.client->read(got, 100ms); });
    EXPECT_EQ(read.status, IoStatus::TimedOut);
    EXPECT_EQ(read.bytes, 0u);
    EXPECT_GE(took, 100ms);
    EXPECT_LT(took, 1s);
    // Running out of time is not a failure of the connection, and the stream stays usable.
    EXPECT_TRUE(pair_.client->isConnected());
}

TEST_P(ClientStreamTest, ReadExactlyReportsWhatArrivedBeforeThePeerStalled) {
    ASSERT_TRUE(pair_.server->writeAll(bytesOf("ab")));
    std::vector<std::byte> got(4);
    const ReadResult stalled = pair_.client->readExactly(got, 200ms);
    EXPECT_EQ(stalled.status, IoStatus::TimedOut);
    EXPECT_EQ(stalled.bytes, 2u);

    // The stream is still in step: the rest continues where the first part ended.
    ASSERT_TRUE(pair_.server->writeAll(bytesOf("cd")));
    const ReadResult rest = pair_.client->readExactly(std::span(got).subspan(stalled.bytes), 2s);
    EXPECT_EQ(rest.status, IoStatus::Ok);
    EXPECT_EQ(textOf(got), "abcd");
}

TEST_P(ClientStreamTest, ShutdownFromAnotherThreadEndsAStalledRead) {
    ASSERT_TRUE(pair_.server->writeAll(bytesOf("ab")));
    // The 30 s limit is far longer than the waits below, so a read that ends in time was ended by
    // the shutdown and not by its own timeout.
    auto reader = std::async(std::launch::async, [this] {
        std::vector<std::byte> got(4);
        return pair_.client->readExactly(got, 30s);
    });
    ASSERT_EQ(reader.wait_for(200ms), std::future_status::timeout) << "the read must block on the stalled peer";

    const auto took = timed([&] {
        pair_.client->shutdown();
        // An ASSERT in a lambda leaves just the lambda. If it fails, the test goes on to get,
        // which blocks until the read ends.
        ASSERT_EQ(reader.wait_for(2s), std::future_status::ready);
    });
    const ReadResult read = reader.get();
    // A local shutdown reports Failed, where a close by the peer reports Closed. The two bytes
    // that had already arrived are still counted.
    EXPECT_EQ(read.status, IoStatus::Failed);
    EXPECT_EQ(read.bytes, 2u);
    EXPECT_LT(took, 1s);
    EXPECT_FALSE(pair_.client->isConnected());
    EXPECT_FALSE(pair_.client->writeAll(bytesOf("late")));
    // Closing comes after the reader has returned, so nothing is freed while a read is still using
    // it.
    pair_.client->close();
}

TEST_P(ClientStreamTest, PeerCloseIsReportedAsClosed) {
    pair_.server->close();
    std::vector<std::byte> got(4);
    EXPECT_EQ(pair_.client->read(got, 2s).status, IoStatus::Closed);
    EXPECT_FALSE(pair_.client->isConnected());
}

TEST_P(ClientStreamTest, WritesToAVanishedPeerFailWithoutKillingTheProcess) {
    pair_.server->close();
    pair_.server.reset();
    // The first writes may still be taken by the system; the peer's reset fails a later
    // one, through a broken pipe that must not raise SIGPIPE.
    const std::vector<std::byte> chunk(64 * 1024);
    bool failed = false;
    // At most 100 tries with 10 ms pauses give the peer's reset about a second to arrive.
    for (int attempt = 0; attempt < 100 && !failed; ++attempt) {
        failed = !pair_.client->writeAll(chunk);
        if (!failed) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(failed);
    EXPECT_FALSE(pair_.client->isConnected());
}

TEST_P(ClientStreamTest, AWriteToAPeerThatStopsReadingIsBounded) {
    // 64 MiB is meant to be far more than the socket buffers of both ends take while the server
    // reads nothing, so writeAll has to give up by itself.
    const std::vector<std::byte> flood(64 * 1024 * 1024);
    bool written = true;
    const auto took = timed([&] { written = pair_.client->writeAll(flood); });
    EXPECT_FALSE(written);
    EXPECT_LT(took, 10s);
    EXPECT_FALSE(pair_.client->isConnected()) << "a partial write leaves the stream out of step";
}

TEST_P(ClientStreamTest, NothingWorksAfterClose) {
    pair_.client->close();
    std::vector<std::byte> got(1);
    EXPECT_FALSE(pair_.client->isConnected());
    EXPECT_EQ(pair_.client->read(got, 10ms).status, IoStatus::Failed);
    EXPECT_FALSE(pair_.client->writeAll(bytesOf("x")));
    pair_.client->close();  // a second close has nothing left to free
    // The refusal comes from the stream's own state, not from the network: a stream that has been
    // connected once cannot be connected again, even after close.
    EXPECT_EQ(pair_.client->connect(loopback(), 1).status, ConnectStatus::AlreadyUsed);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ClientStreamTest, testing::Values(StreamKind::Tcp, StreamKind::Tls),
                         [](const auto& info) { return info.param == StreamKind::Tcp ? "Tcp" : "Tls"; });

}  // namespace
}  // namespace nox::test
