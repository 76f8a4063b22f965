// Connecting a server: the login's follow-up, the retry of a failed attempt, the
// remembered password, reconnection of a broken link, certificates and recording names.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <filesystem>

#include "ConnectionTestSupport.h"
#include "SocketTestSupport.h"
#include "WholeWav.h"
#include "wire/RecordLayouts.h"

namespace nox::test {
namespace {

using gateway::Answer;

// Runs a real CServerConnection against a gateway emulator and judges it from the outside. Each
// test builds a ConnectionRig, sets how the emulator will answer, then calls connect or
// testConnection and waits with drain or eventually for the worker to finish. Only then does it
// read the results: the records the emulator received, the channels opened and their times, the
// messages shown and the connection's own state. The order matters, since a setting made too late
// would miss the attempt it is meant for. loginPasswords pulls the password out of each login
// request for the tests about passwords.
std::vector<std::string> loginPasswords(const std::vector<Packet>& records) {
    std::vector<std::string> passwords;
    for (const Packet& record : records) {
        if (record.header.type == RecordType::LoginReq) {
            passwords.push_back(wire::decodeBody<LoginReq>(record).password.str());
        }
    }
    return passwords;
}

// The exact list of records pins both the content and the order of the follow-up, while the clock
// readings show that it did not start straight after the login.
TEST(ServerConnection, AUserLoginAsksForSquelchAndRadioDataAfterThePause) {
    ConnectionRig rig;
    // A model with a front-panel display answers both radio-data queries.
    rig.emulator().updateConfig(
        [](gateway::GatewayConfig& config) { config.radioModelId = static_cast<std::uint16_t>(RadioType::GM1280); });
    CServerConnection& connection = rig.makeConnection(UserLogin, UserPassword);
    const auto started = std::chrono::steady_clock::now();
    connection.connect();
    ASSERT_TRUE(eventually([&] { return connection.getManager().getStateId() == Idle; }));
    // Taken by polling, so slightly after the state really changed. The interval measured from
    // here can be a little shorter than the pause, hence the 20 ms allowance below.
    const auto loggedIn = std::chrono::steady_clock::now();
    rig.drain();
    EXPECT_GE(std::chrono::steady_clock::now() - loggedIn, std::chrono::milliseconds(ShortWaits::LoginPauseMs - 20));

    const std::vector<std::string> keys = rig.received();
    // Stops the test before keys[0] is read from a list that is too short.
    ASSERT_GE(keys.size(), 4u);
    EXPECT_EQ(keys[0], "3");  // the login
    // Squelch handling first (the PTT and squelch queries, squelch activated, queries
    // again), then the secondary query, then the display.
    EXPECT_EQ(keys, (std::vector<std::string>{"3", "5:-1", "16:-1", "16:0", "5:-1", "16:-1", "209:0", "208"}));
    EXPECT_TRUE(connection.isConnected());
    EXPECT_FALSE(connection.isAdministrator());
    // The counter is also expected to read 2 after the failed connects in the tests below, so a
    // finished connect leaves the same value whether it succeeded or not.
    EXPECT_EQ(connection.getRetryCounter(), 2);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(ServerConnection, AnAdministratorsLoginAsksNothingMore) {
    ConnectionRig rig;
    CServerConnection& connection = rig.makeConnection(AdminLogin, AdminPassword);
    connection.connect();
    // Waits for the queued work first, so that a follow-up query, had one been queued, would show
    // up in the received records.
    rig.drain();
    EXPECT_EQ(connection.getManager().getStateId(), Administrating);
    EXPECT_TRUE(connection.isAdministrator());
    EXPECT_EQ(rig.received(), std::vector<std::string>{"3"});
}

// Two channels but a single message show that the first failure stays silent and that the retry is
// the last attempt.
TEST(ServerConnection, AClosedPortIsTriedTwiceTheSecondTimeWithMessages) {
    ConnectionRig rig;
    CServerSettings settings = rig.settingsFor(UserLogin, UserPassword);
    settings.Port = CIPPort(closedPort());
    CServerConnection& connection = rig.makeConnection(settings);
    connection.connect();
    rig.drain();
    EXPECT_EQ(rig.channelsOpened(), 2);
    EXPECT_EQ(rig.messages.ids(), std::vector<int>{186});  // the second attempt's only
    EXPECT_EQ(connection.getRetryCounter(), 2);
    EXPECT_EQ(connection.getManager().getStateId(), Disconnected);
}

TEST(ServerConnection, AnAttemptThatOutlastsTheWindowIsNotRetried) {
    ConnectionRig rig;
    // The silent gateway makes the attempt last the full reply wait, twice this window, so the
    // time for a retry is over when the attempt fails.
    ConnectionTimings::retryWindowMs.store(ShortWaits::ReplyWaitMs / 2);
    rig.emulator().setAnswer(RecordType::LoginReq, Answer::none());
    CServerConnection& connection = rig.makeConnection(UserLogin, UserPassword);
    connection.connect();
    rig.drain();
    // A closed port gives two channels here; the one channel shows that the elapsed time alone
    // stopped the retry.
    EXPECT_EQ(rig.channelsOpened(), 1);
    EXPECT_EQ(connection.getRetryCounter(), 2);
}

// The destructor has to interrupt a worker that is waiting for a reply. With a wait of 6000 ms and
// a bound of 200 ms, a destructor that sat the wait out could not pass.
TEST(ServerConnection, DestroyedDuringALoginWithASilentGatewayItReturnsAtOnce) {
    ConnectionRig rig;
    const int savedWait = ManagerTimeouts::replyWaitMs.load();
    ManagerTimeouts::replyWaitMs.store(6000);  // the library's own wait
    rig.emulator().setAnswer(RecordType::LoginReq, Answer::none());
    rig.makeConnection(UserLogin, UserPassword).connect();
    // Without this the connection might be destroyed before the login was sent, and the test would
    // not touch the reply wait at all.
    EXPECT_TRUE(rig.emulator().waitForReceived(1, std::chrono::seconds(3))) << "the login request is out";
    const auto started = std::chrono::steady_clock::now();
    rig.destroyConnection();
    const auto took = std::chrono::steady_clock::now() - started;
    // The wait is shared by all connections, so it is put back as soon as the measurement is
    // taken.
    ManagerTimeouts::replyWaitMs.store(savedWait);
    EXPECT_LT(took, std::chrono::milliseconds(200)) << "not the login's reply wait";
}

TEST(ServerConnection, NoAddressOrNoPortIsNeverConnected) {
    ConnectionRig rig;
    // Each pair lacks just one half. The other half is usable, so a check that looked at only the
    // address or only the port would open a channel in one of the rounds.
    for (const auto& [address, port] : {std::pair{CIPv4Address(), CIPPort(rig.emulator().port())},
                                        std::pair{CIPv4Address(127, 0, 0, 1), CIPPort()}}) {
        CServerSettings settings = rig.settingsFor(UserLogin, UserPassword);
        settings.IP = address;
        settings.Port = port;
        CServerConnection& connection = rig.makeConnection(settings);
        connection.connect();
        // The link test is tried as well, because it could otherwise open a channel of its own
        // without going through connect.
        connection.testConnection();
        rig.drain();
        EXPECT_EQ(connection.getRetryCounter(), 2);
    }
    // Counted after the loop, so it covers both calls in both rounds.
    EXPECT_EQ(rig.channelsOpened(), 0);
    EXPECT_TRUE(rig.messages.ids().empty());
}

// The wrong password goes out twice, since a refusal is retried like other failures, but the
// message comes once and the password is emptied afterwards.
TEST(ServerConnection, AWrongPasswordIsToldOnceAndForgotten) {
    ConnectionRig rig;
    CServerConnection& connection = rig.makeConnection(UserLogin, "wrong");
    connection.connect();
    rig.drain();
    EXPECT_EQ(rig.messages.ids(), std::vector<int>{183});
    EXPECT_EQ(loginPasswords(rig.emulator().received()), (std::vector<std::string>{"wrong", "wrong"}));
    EXPECT_EQ(connection.getPassword(), QString());
    EXPECT_EQ(connection.getRetryCounter(), 2);
}

TEST(ServerConnection, AnEmptyPasswordSendsTheOneOfTheLastLogin) {
    ConnectionRig rig;
    rig.loginUser();
    CServerConnection& connection = rig.connection();
    // The link has to go down first so that the next connect performs a login instead of finding
    // one in place.
    connection.disconnect();
    connection.setPassword(QString());
    connection.connect();
    rig.drain();
    EXPECT_EQ(connection.getManager().getStateId(), Idle);
    // The field was empty at the time of the connect, so the password seen here can only come from
    // the earlier login.
    EXPECT_EQ(loginPasswords(rig.emulator().received()), std::vector<std::string>{UserPassword});

    // Refused with the remembered password: it is stored, then emptied with the last attempt.
    connection.disconnect();
    // Changed while disconnected, so the next login is the first to meet the new password and the
    // remembered one is refused.
    rig.emulator().updateConfig([](gateway::GatewayConfig& config) { config.users[1].password = "changed"; });
    connection.connect();
    rig.drain();
    EXPECT_EQ(rig.messages.ids(), std::vector<int>{183});
    EXPECT_EQ(connection.getPassword(), QString());
}

// Recovery takes two logins on two channels: a short login test that finds the gateway reachable,
// then a full connect after the pause.
TEST(ServerConnection, ABrokenLinkIsLoggedInAgainAfterThePause) {
    ConnectionRig rig;
    rig.loginUser();
    CServerConnection& connection = rig.connection();
    // The count includes the first login, so the recovery is measured as a difference from here.
    const int sessions = static_cast<int>(rig.emulator().sessions());
    rig.emulator().closeSession();
    // The link must really be down before it is tested, and the list is cleared next so that only
    // the recovery's logins are counted.
    ASSERT_TRUE(rig.emulator().waitForDisconnect(3s));
    rig.emulator().clearReceived();

    connection.testConnection();
    // The test marks the link broken, the login test passes; then the worker
    // disconnects, pauses and queues a full connect.
    ASSERT_TRUE(eventually([&] { return connection.getManager().getStateId() == Idle && !connection.isBroken(); }, 10s))
        << testing::PrintToString(rig.received()) << " state " << connection.getManager().getStateId() << " broken "
        << connection.isBroken() << " channels " << rig.channelsOpened();
    rig.drain();
    const std::vector<std::string> keys = rig.received();
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "3"), 2) << testing::PrintToString(keys);
    // Two new sessions match the two login records: neither login reused the other's session.
    EXPECT_EQ(static_cast<int>(rig.emulator().sessions()), sessions + 2);
    const auto times = rig.channelTimes();
    ASSERT_GE(times.size(), 3u);
    // The last two channels are the login test and the full connect, so their distance is the
    // pause. The 20 ms are slack for the timers.
    EXPECT_GE(times.back() - times[times.size() - 2], std::chrono::milliseconds(ShortWaits::ReconnectPauseMs - 20));
    EXPECT_EQ(connection.getRetryCounter(), 2);
}

// The link here stays open but silent, so the failure shows only when a reply is overdue, unlike
// the closed session of the test above.
TEST(ServerConnection, ALinkThatStalledPastTheReplyWaitIsLoggedInAgain) {
    ConnectionRig rig;
    rig.loginUser();
    CServerConnection& connection = rig.connection();
    const std::vector<gateway::SessionId> live = rig.emulator().liveSessions();
    // Makes sure that live[0] is the session of this connection before it is stalled by its id.
    ASSERT_EQ(live.size(), 1u);
    const gateway::SessionId stalled = live[0];
    // Only this session falls silent. The emulator goes on answering new ones, which the login
    // test needs.
    ASSERT_TRUE(rig.emulator().setStalled(stalled, true));

    connection.testConnection();
    ASSERT_TRUE(eventually([&] { return connection.isBroken(); }, 10s));
    ASSERT_TRUE(rig.emulator().setStalled(stalled, false));  // the gateway recovers
    // The login test runs beside the stalled session; then the link is logged in anew.
    ASSERT_TRUE(eventually([&] { return connection.getManager().getStateId() == Idle && !connection.isBroken(); }, 10s));
    rig.drain();
    const std::vector<gateway::ReceivedRecord> records = rig.emulator().receivedRecords();
    // Leaves out the stalled session, whose login came before the break, so that only the logins
    // of the recovery remain.
    const auto logins = std::count_if(records.begin(), records.end(), [&](const gateway::ReceivedRecord& r) {
        return r.record.header.type == RecordType::LoginReq && r.session != stalled;
    });
    EXPECT_EQ(logins, 2);  // the login test and the new login
    // Both the stalled session and the login test's have to be closed by now; only the new login's
    // may be left.
    EXPECT_EQ(rig.emulator().liveSessions().size(), 1u);
    EXPECT_EQ(connection.getRetryCounter(), 2);
}

// An ordinary user's link is marked broken and reconnected after a failed test. An administrator's
// simply ends in Disconnected, and no new channel is opened.
TEST(ServerConnection, AnAdministratorsFailedTestClosesTheLinkWithoutBreakingIt) {
    ConnectionRig rig;
    rig.loginAdministrator();
    CServerConnection& connection = rig.connection();
    rig.emulator().closeSession();
    ASSERT_TRUE(rig.emulator().waitForDisconnect(3s));
    const int opened = rig.channelsOpened();
    connection.testConnection();
    rig.drain();
    EXPECT_EQ(connection.getManager().getStateId(), Disconnected);
    EXPECT_FALSE(connection.isBroken());
    EXPECT_EQ(rig.channelsOpened(), opened);  // no login test
}

TEST(ServerConnection, ABrokenLinksFailingLoginsAreSpacedUntilARefusalEndsThem) {
    ConnectionRig rig;
    rig.loginUser();
    CServerConnection& connection = rig.connection();
    rig.emulator().closeSession();
    ASSERT_TRUE(rig.emulator().waitForDisconnect(3s));
    // The login test passes, but every login after it fails in its link set-up.
    rig.setUp().failing.store(true);
    const int before = rig.channelsOpened();
    connection.testConnection();
    // Four channels are awaited so that at least two gaps between logins can be measured, without
    // counting the gap after the probe.
    ASSERT_TRUE(eventually([&] { return rig.channelsOpened() >= before + 4; }, 10s));  // the probe and three logins
    const auto times = rig.channelTimes();
    // With five times in the list, i takes 3 and 4 and compares the first login with the second
    // and the second with the third.
    for (std::size_t i = times.size() - 2; i < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], std::chrono::milliseconds(ShortWaits::ReconnectPauseMs - 20));
    }
    EXPECT_TRUE(connection.isBroken());
    EXPECT_TRUE(rig.messages.ids().empty());  // a broken link reconnects silently

    // The gateway now refuses the password: the attempts end as on a healthy link.
    rig.emulator().updateConfig([](gateway::GatewayConfig& config) { config.users[1].password = "changed"; });
    ASSERT_TRUE(eventually([&] { return !connection.isBroken(); }, 10s));
    rig.drain();
    const int opened = rig.channelsOpened();
    // An attempt still scheduled would start after one reconnect pause, so three pauses without a
    // new channel show that the series has ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * ShortWaits::ReconnectPauseMs));
    EXPECT_EQ(rig.channelsOpened(), opened);
    EXPECT_EQ(connection.getRetryCounter(), 2);
    EXPECT_EQ(connection.getPassword(), QString());
    // The list was empty while the link was broken, so this one message belongs to the refusal.
    EXPECT_EQ(rig.messages.ids(), std::vector<int>{183});
}

TEST(ServerConnection, AnUnknownCertificateIsReportedOnceAndAPinnedOneConnects) {
    ConnectionRig rig(ConnectionRig::Options{.tls = true});
    CServerConnection& connection = rig.makeConnection(UserLogin, UserPassword);
    std::mutex mutex;
    std::vector<CertificateRefusalReport> reports;
    // The hook can be called on another thread than the test's, so the list is guarded by the
    // mutex on both sides.
    connection.setCertificateRefusalHook([&](const CertificateRefusalReport& report) {
        std::lock_guard hold(mutex);
        reports.push_back(report);
    });
    connection.connect();
    rig.drain();
    // A refused certificate is not retried, unlike a closed port, which gives two channels.
    EXPECT_EQ(rig.channelsOpened(), 1);
    {
        // The block ends the lock before the next connect. Held any longer, it would block a hook
        // call while drain waits for the worker.
        std::lock_guard hold(mutex);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].connectionId, connection.getId());
        EXPECT_EQ(reports[0].address, CIPv4Address(127, 0, 0, 1));
        EXPECT_EQ(reports[0].port, CIPPort(rig.emulator().port()));
        EXPECT_EQ(reports[0].reason, CertificateRefusal::Unknown);
        EXPECT_EQ(reports[0].fingerprint, fingerprintOfDer(rig.certificate.der));
    }
    EXPECT_EQ(connection.getRetryCounter(), 2);

    // The pin is stored for this address and port with the reported fingerprint, so the same
    // connection object can log in on the next connect.
    ASSERT_TRUE(TrustStore::global().pin(loopback(), rig.emulator().port(), reports[0].fingerprint));
    connection.connect();
    rig.drain();
    EXPECT_EQ(connection.getManager().getStateId(), Idle);
    std::lock_guard hold(mutex);
    // Still the one report from the first attempt, so the pinned certificate raised none.
    EXPECT_EQ(reports.size(), 1u);
}

// On the library's own link set-up: the relay records what the gateway sends while
// its squelch is open, into the Music folder, and the file is a whole WAV once the
// connection is gone.
TEST(ServerConnection, ARecordingLoginWritesAWholeWavInTheMusicFolder) {
    // Declared before the rig so that the folder is removed after the connection that writes into
    // it is gone.
    TempDir home;
    const char* oldHome = std::getenv("HOME");
    // The text is copied because a later setenv may invalidate the pointer getenv returned. The
    // pointer itself is used afterwards only to tell unset from set.
    const std::string savedHome = oldHome ? oldHome : "";
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string savedConfig = oldConfig ? oldConfig : "";
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.path() / ".config").c_str(), 1);
    {
        // The rig has a block of its own, so it is gone before the file is examined and the
        // environment is put back.
        ConnectionRig rig(ConnectionRig::Options{.librarySetUp = true});
        CServerSettings settings = rig.settingsFor(UserLogin, UserPassword);
        settings.Name = QStringLiteral("Depot 1");
        settings.ConnectMode = 2;
        CServerConnection& connection = rig.makeConnection(settings);
        connection.connect();
        rig.drain();
        ASSERT_EQ(connection.getManager().getStateId(), Idle);
        rig.emulator().updateConfig([](gateway::GatewayConfig& c) { c.squelchOpen = true; });
        ASSERT_TRUE(rig.emulator().sendNotice(
            wire::makePacket(RecordType::AsyncSquelchChanged, AsyncSquelchChanged{1})));
        ASSERT_TRUE(rig.rtp().startTone(1, 1000.0));
        EXPECT_TRUE(eventually([&] { return connection.getManager().getStateId() == Transmitting; }));
        // A second of the tone on disk (8 kHz A-law after the WAV header), however long
        // a busy machine takes for it.
        const auto recorded = [&] {
            // The Music folder may not exist yet. With an error code the iterator is then simply
            // empty, the size stays 0 and the polling goes on.
            std::error_code error;
            std::uintmax_t largest = 0;
            for (const auto& entry : std::filesystem::directory_iterator(home.path() / "Music", error)) {
                const std::uintmax_t size = entry.file_size(error);
                // A failed file_size returns the largest possible value, which would win the
                // comparison and end the wait at once.
                if (!error) largest = std::max(largest, size);
            }
            return largest;
        };
        EXPECT_TRUE(eventually([&] { return recorded() >= 44 + 8000; }, 10s));
        rig.rtp().stopTone();
        rig.destroyConnection();
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(home.path() / "Music")) files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests that the name
    // begins with the server's name.
    EXPECT_EQ(files[0].filename().string().rfind("Depot 1_", 0), 0u) << files[0];
    EXPECT_EQ(files[0].extension(), ".wav");
    EXPECT_EQ(wholeWavProblem(files[0], 4000), "");
    // A variable that was not set before is removed again, since an empty HOME is not the same as
    // none.
    oldHome ? ::setenv("HOME", savedHome.c_str(), 1) : ::unsetenv("HOME");
    oldConfig ? ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace nox::test
