/*
 * Checks how the plain TCP client socket connects, times out and reads, against real sockets on
 * loopback. The tests cover a refused port, a full accept queue, a read interrupted by signals and
 * a second `connect` on the same object. Elapsed time is measured along with the status, since a
 * right status that comes too early or too late is also a failure.
 */
#include "link/TcpClientSocket.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "SocketTestSupport.h"

namespace nox::test {
namespace {

TEST(TcpClientSocket, APortWithoutListenerIsRefusedAtOnce) {
    // Bound but not listening: the port stays ours, and the system answers with a reset.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr = loopback();
    socklen_t length = sizeof local;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    // Binding to port 0 lets the system choose a free port; this reads back which one it took.
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&local), &length), 0);

    TcpClientSocket socket;
    ConnectResult result{};
    const auto took = timed([&] { result = socket.connect(loopback(), ntohs(local.sin_port)); });
    ::close(holder);
    EXPECT_EQ(result.status, ConnectStatus::Refused);
    EXPECT_FALSE(socket.isConnected());
    EXPECT_LT(took, 1s);
}

TEST(TcpClientSocket, AListenerThatTakesNoMoreConnectionsTimesTheConnectOut) {
    // With its accept queue full the listener drops further connection requests, as an
    // unreachable gateway would leave them unanswered.
    gateway::GatewayListener listener(std::nullopt, 0);
    SocketTimeouts timeouts;
    timeouts.connect = 300ms;
    std::vector<std::unique_ptr<TcpClientSocket>> queued;
    // How many connections fit a backlog of 0 is up to the system, so the loop connects until one
    // attempt is left unanswered, and gives up after eight.
    for (int attempt = 0; attempt < 8; ++attempt) {
        auto socket = std::make_unique<TcpClientSocket>(timeouts);
        ConnectResult result{};
        const auto took = timed([&] { result = socket->connect(loopback(), listener.port()); });
        if (result.status == ConnectStatus::Connected) {
            // Keeps the connected socket open while later attempts are made.
            queued.push_back(std::move(socket));
            continue;
        }
        EXPECT_EQ(result.status, ConnectStatus::TimedOut);
        EXPECT_GE(took, 300ms);
        EXPECT_LT(took, 2s);
        EXPECT_FALSE(socket->isConnected());
        return;
    }
    FAIL() << "the accept queue never filled";
}

TEST(TcpClientSocket, SignalsDoNotCutABlockedReadShort) {
    // A handler without SA_RESTART makes every blocking call of the reader fail with EINTR.
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

    PairMaker maker(StreamKind::Tcp);
    ConnectedPair pair = maker.connect();
    std::promise<pthread_t> readerThread;
    auto reader = std::async(std::launch::async, [&] {
        // Hands over the thread's id before the read starts, so the test can aim its signals at
        // this thread alone.
        readerThread.set_value(pthread_self());
        std::vector<std::byte> got(4);
        ReadResult read{};
        const auto took = timed([&] { read = pair.client->read(got, 400ms); });
        return std::pair(read, took);
    });
    const pthread_t thread = readerThread.get_future().get();
    // Ten signals 20 ms apart take about 200 ms, well inside the 400 ms read. The loop stops early
    // if the reader has finished.
    for (int i = 0; i < 10 && reader.wait_for(20ms) == std::future_status::timeout; ++i)
        pthread_kill(thread, SIGUSR1);
    // The reader must finish before the old action is restored, as a late SIGUSR1 would by default
    // end the process.
    const auto [read, took] = reader.get();
    ::sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_EQ(read.status, IoStatus::TimedOut);
    // A read that returned at the first interruption would take some 20 ms.
    EXPECT_GE(took, 400ms);
    EXPECT_TRUE(pair.client->isConnected());
}

TEST(TcpClientSocket, ConnectsOnlyOnce) {
    gateway::GatewayListener listener;
    TcpClientSocket socket;
    ASSERT_EQ(socket.connect(loopback(), listener.port()).status, ConnectStatus::Connected);
    EXPECT_EQ(socket.connect(loopback(), listener.port()).status, ConnectStatus::AlreadyUsed);
    // The rejected second call must leave the first connection untouched.
    EXPECT_TRUE(socket.isConnected());
}

}  // namespace
}  // namespace nox::test
