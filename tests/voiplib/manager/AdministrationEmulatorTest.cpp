// An administrator's link over the real command channel to the gateway emulator:
// the configuration, the users, restart, serial mode, pass-through data both ways,
// a named parameter and the firmware upgrade with its outcome.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <thread>

#include "GatewayEmulator.h"
#include "RecordingMessages.h"
#include "manager/AdministratingState.h"
#include "wire/RecordLayouts.h"
#include "nox/VoIPManager.h"

namespace nox::test {
namespace {

using namespace std::chrono_literals;
using gateway::GatewayConfig;
using gateway::GatewayEmulator;
using gateway::GatewayUser;

// Upper limit for waiting on another thread; it is reached just when something expected does not
// come.
constexpr auto Bound = 5s;
// The value expected from commands after login: refusals and errors also carry the state
// `Administrating`, since they do not end the session.
constexpr ReturnValue A(ReturnCode code) { return {code, Administrating}; }

/// Waits for what another thread hands over.
template <class T>
class Inbox {
public:
    void put(T item) {
        {
            std::lock_guard hold(mutex_);
            items_.push_back(std::move(item));
        }
        // Notified after the lock is released, so that a woken waiter does not block on it at
        // once.
        changed_.notify_all();
    }
    // Returns a copy of everything put so far and removes nothing, so `count` is the total since
    // the start. When the time runs out it returns the shorter list, and the caller's comparison
    // fails instead of hanging.
    std::vector<T> waitFor(std::size_t count) {
        std::unique_lock hold(mutex_);
        changed_.wait_for(hold, Bound, [&] { return items_.size() >= count; });
        return items_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<T> items_;
};

class PassThroughInbox final : public SerialPassThroughDataSink {
public:
    // Copies the bytes, so the test can compare them on its own thread after this callback has
    // returned.
    void onPassThroughData(const std::uint8_t* data, int length) override {
        inbox.put(std::vector<std::uint8_t>(data, data + length));
    }
    void onPassThroughEvent(std::uint32_t) override {}
    Inbox<std::vector<std::uint8_t>> inbox;
};

// Gives neighbouring bytes different values, so shifted or lost bytes show in a comparison. The
// pattern wraps at 256: byte 0 is 1, byte 50 is 251 and byte 51 is 0.
MainConfig patternedConfig() {
    MainConfig config;
    for (std::size_t i = 0; i < config.bytes.size(); ++i) {
        config.bytes[i] = static_cast<std::uint8_t>(i * 5 + 1);
    }
    // GM-360, and a signed field the console keeps as it is.
    config.bytes[AdministratingState::ConfigModelIdOffset] = 0;
    config.bytes[AdministratingState::ConfigModelIdOffset + 1] = 0;
    std::fill_n(config.bytes.begin() + AdministratingState::ConfigSignedFieldOffset, 4, std::uint8_t{0x11});
    return config;
}

GatewayConfig emulatorConfig() {
    GatewayConfig config;
    config.users = {{"admin", "secret", {0, 0, 1}}, {"ann", "pw", {5, 0, 0}}};
    config.mainConfig = patternedConfig();
    return config;
}

/// An administrator logged in to the emulator with the library's own parts.
struct EmulatorRig {
    explicit EmulatorRig(GatewayConfig config = emulatorConfig()) : emulator(std::move(config)) {
        manager = std::make_unique<VoIPManager>();
    }
    // Disconnects while the emulator and the recorded messages still exist.
    ~EmulatorRig() { manager->disconnect(); }

    ReturnValue login() {
        return manager->connect("admin", "secret", emulator.address(), emulator.port(), false, ShowMsgBox::None,
                                AudioRenderer{}, false, nullptr, nullptr, 0);
    }
    /// The records of `type` the emulator has received.
    std::vector<Packet> received(std::int32_t type) const {
        std::vector<Packet> found;
        for (const Packet& p : emulator.received()) {
            if (p.header.type == type) {
                found.push_back(p);
            }
        }
        return found;
    }

    // Members are destroyed in reverse order, so the manager goes first and the emulator it talks
    // to goes last. Keep the manager at the end.
    GatewayEmulator emulator;
    RecordingMessages messages;
    std::unique_ptr<VoIPManager> manager;
};

TEST(AdministrationEmulator, MainConfigurationRoundTripKeepsWhatTheConsoleDoesNotEdit) {
    EmulatorRig rig;
    ASSERT_EQ(rig.login(), ReturnValue(Success, Administrating));
    MainConfig config;
    ASSERT_EQ(rig.manager->getMainConfig(config), A(Done));
    EXPECT_EQ(config, patternedConfig());

    // The console edits a few bytes (here: the first address) and saves.
    config.bytes[0] = 10;
    config.bytes[1] = 0;
    ASSERT_EQ(rig.manager->saveMainConfig(config), A(Done));
    // Apart from the block below, the emulator must hold the bytes just as they were sent,
    // including the two edited ones.
    MainConfig expected = config;
    // Saving puts this block over bytes 126 to 149, whatever was there before. The pattern had 119
    // in byte 126 (126 * 5 + 1 = 631, less 512), and the gateway must end up with 0xFE.
    const std::array<std::uint8_t, 24> gm360Block{0xFE, 0x41, 0, 0, 0x67, 0xFF, 0xFF, 0xFF, 1, 0, 10, 0,
                                                  0x80, 0x25, 0, 0, 'n', 1, 0xFF, 0xFF, 0xFF, 0xFF, 'n', 1};
    std::copy(gm360Block.begin(), gm360Block.end(), expected.bytes.begin() + 126);
    EXPECT_EQ(rig.emulator.config().mainConfig, expected);

    MainConfig again;
    // Reading again shows that the console sees the stored block too and not its own earlier copy.
    ASSERT_EQ(rig.manager->getMainConfig(again), A(Done));
    EXPECT_EQ(again, expected);
}

// Collects the user list through the manager's callback. The lambda captures nothing and gets the
// vector through `context`. List entries supply no password here, so that field stays empty and
// expected users must leave it empty as well.
std::vector<GatewayUser> listUsers(VoIPManager& manager) {
    std::vector<GatewayUser> users;
    const auto collect = [](const UserListEntry& entry, void* context) {
        static_cast<std::vector<GatewayUser>*>(context)->push_back({entry.login.str(), "", entry.privileges});
    };
    EXPECT_EQ(manager.iterateServerUsers(collect, &users), A(Done));
    return users;
}

TEST(AdministrationEmulator, UsersListedAddedAlteredDeleted) {
    EmulatorRig rig;
    ASSERT_EQ(rig.login(), ReturnValue(Success, Administrating));
    EXPECT_EQ(listUsers(*rig.manager),
              (std::vector<GatewayUser>{{"admin", "", {0, 0, 1}}, {"ann", "", {5, 0, 0}}}));

    EXPECT_EQ(rig.manager->addUser("bob", "pw1", Privileges{12, 0, 1}), A(Done));
    // The same call again must be refused and add nothing; the count of three below would show a
    // second entry.
    EXPECT_EQ(rig.manager->addUser("bob", "pw1", Privileges{12, 0, 1}), A(Refused)) << "already there";
    EXPECT_EQ(rig.manager->alterUser("bob", "pw2", Privileges{30, 0, 0}), A(Done));
    // Looks at the emulator's own users, where the password is visible; the list fetched over the
    // link cannot show that "pw2" arrived.
    const auto users = rig.emulator.config().users;
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(users.back(), (GatewayUser{"bob", "pw2", {30, 0, 0}}));
    EXPECT_EQ(listUsers(*rig.manager).back(), (GatewayUser{"bob", "", {30, 0, 0}}));

    EXPECT_EQ(rig.manager->deleteUser("bob"), A(Done));
    EXPECT_EQ(rig.manager->deleteUser("bob"), A(Refused)) << "no longer there";
    // Back to the two users of `emulatorConfig`, so the refused second deletion took nobody else
    // away.
    EXPECT_EQ(listUsers(*rig.manager).size(), 2u);
}

TEST(AdministrationEmulator, RestartAndSerialMode) {
    EmulatorRig rig;
    ASSERT_EQ(rig.login(), ReturnValue(Success, Administrating));
    EXPECT_EQ(rig.manager->sendRestart(), A(Done));
    // The `Done` above is just the answer; this shows that exactly one restart record reached the
    // gateway.
    EXPECT_EQ(rig.received(RecordType::RestartReq).size(), 1u);

    EXPECT_EQ(rig.manager->changeSerialMode(1, SerialPassThroughOn), A(Done));
    EXPECT_EQ(rig.emulator.config().serialModes[1], SerialPassThroughOn);
    EXPECT_EQ(rig.manager->changeSerialMode(1, SerialPassThroughOff), A(Done));
    EXPECT_EQ(rig.emulator.config().serialModes[1], SerialPassThroughOff);
    // Port 5 lies outside the gateway's two, and the gateway's refusal must come back as the
    // result.
    EXPECT_EQ(rig.manager->changeSerialMode(5, SerialPassThroughOn), A(Refused)) << "the gateway has two ports";
}

TEST(AdministrationEmulator, PassThroughDataBothWays) {
    EmulatorRig rig;
    PassThroughInbox sink;
    // Set before login, so that no data can arrive without a receiver.
    rig.manager->setSerialPassThroughDataSink(&sink);
    ASSERT_EQ(rig.login(), ReturnValue(Success, Administrating));

    // Holds a zero and 0xFF, so treating the data as text or ending it at a zero would fail the
    // comparison.
    const std::vector<std::uint8_t> out{'A', 'T', '\r', 0, 0xFF};
    // Drops the records of the login; otherwise the wait for one record below would be met at once
    // by an old one.
    rig.emulator.clearReceived();
    EXPECT_EQ(rig.manager->sendPassThroughData(1, out.data(), static_cast<int>(out.size())), A(Done));
    ASSERT_TRUE(rig.emulator.waitForReceived(1, Bound));
    const auto sent = wire::decodeBody<SerialData>(rig.received(RecordType::PassThroughData).at(0));
    EXPECT_EQ(sent.head.port, 1);
    // Only the first `length` bytes of the decoded body count as data, so the comparison stops
    // there.
    EXPECT_EQ(std::vector<std::uint8_t>(sent.data.begin(), sent.data.begin() + sent.head.length), out);

    const std::vector<std::uint8_t> in{'O', 'K', '\r', '\n'};
    ASSERT_TRUE(rig.emulator.sendNotice(gateway::serialDataPacket(RecordType::PassThroughData, 1, in)));
    EXPECT_EQ(sink.inbox.waitFor(1), std::vector<std::vector<std::uint8_t>>{in});
    // `sink` is declared after `rig` and destroyed before it. Without this the manager would still
    // point to a dead sink while `rig` disconnects.
    rig.manager->setSerialPassThroughDataSink(nullptr);
}

TEST(AdministrationEmulator, MacAddressThroughANamedParameter) {
    GatewayConfig config = emulatorConfig();
    config.mac = {0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
    EmulatorRig rig(config);
    ASSERT_EQ(rig.login(), ReturnValue(Success, Administrating));

    ParameterOpData data;
    const std::string name = gateway::MacParameter;
    std::copy(name.begin(), name.end(), data.data.begin());
    // The first length counts the name and the zero that ends it; the second is 0 because the
    // request carries no value.
    data.head = ParameterOp{0, static_cast<std::int32_t>(name.size() + 1), 0};
    ASSERT_EQ(rig.manager->accessServerParameter(data), A(Done));
    // The answer holds the name in its first 13 bytes, zero included, and the six bytes of the
    // address right behind it, in bytes 13 to 18.
    EXPECT_EQ(data.head.length1, 13);
    ASSERT_EQ(data.head.length2, 6);
    EXPECT_TRUE(std::equal(config.mac.begin(), config.mac.end(), data.data.begin() + 13));

    ParameterOpData unknown;
    unknown.data[0] = 'x';
    // Length 2 is the "x" and its closing zero. A name the gateway does not know gives `Error`,
    // not the `Refused` of the other commands.
    unknown.head = ParameterOp{0, 2, 0};
    EXPECT_EQ(rig.manager->accessServerParameter(unknown), A(Error));
}

// One upgrade run: the gateway's minor protocol version decides which record type carries the
// head, and the result it reports decides which message is shown.
struct EmulatedUpgradeCase {
    const char* name;
    std::uint16_t minor;
    std::int32_t head;
    std::uint32_t outcome;
    MessageId message;
};

class AdministrationEmulatorUpgrade : public ::testing::TestWithParam<EmulatedUpgradeCase> {};

TEST_P(AdministrationEmulatorUpgrade, SendsTheHeadAndTheWholeImageAndShowsTheOutcome) {
    const EmulatedUpgradeCase& c = GetParam();
    GatewayConfig config = emulatorConfig();
    config.greeting.protocolMinor = c.minor;
    config.upgradeResult = c.outcome;
    EmulatorRig rig(config);
    ASSERT_EQ(rig.login(), ReturnValue(Success, Administrating));

    // The size is the sum of the two sections sent below, 40000 and 30000, and is too large for 16
    // bits. The fill starts at 7 and wraps, so byte 249 is 0.
    std::vector<std::uint8_t> image(70000);
    std::iota(image.begin(), image.end(), std::uint8_t{7});
    rig.manager->setBusy(true);  // as the upgrade page leaves it until the outcome
    // `Done` says that the image was handed over, not that the upgrade worked; cases with a
    // failing outcome get it too.
    EXPECT_EQ(rig.manager->upgradeServer(FlashUpgradeData{{40000, 0, 30000, 0}, image.data()}), A(Done));

    const auto heads = rig.received(c.head);
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(wire::decodeBody<FlashUpgrade>(heads[0]).sectionSize, (std::array<std::int32_t, 4>{40000, 0, 30000, 0}));
    EXPECT_EQ(rig.emulator.receivedImage(), image);

    // The outcome comes as a notice, on the manager's worker.
    const auto deadline = std::chrono::steady_clock::now() + Bound;
    // Polls with a deadline: if no message comes, the loop ends and the size check below fails
    // instead of the test hanging.
    while (rig.messages.shown().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    const std::vector<LibraryMessage> shown = rig.messages.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].captionId, MessageId::UpgradeFinished);
    EXPECT_EQ(shown[0].textId, c.message);
    // The flag was set by hand before the upgrade, so the outcome must have cleared it.
    EXPECT_FALSE(rig.manager->isBusy());
}

// Minor version 1 gets the old head, 2 and 3 the new one. Result 0 means success, and two
// different non-zero values check that failure is not tied to one number. The names become part of
// the test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Manager, AdministrationEmulatorUpgrade,
    ::testing::Values(
        EmulatedUpgradeCase{"OldHeadSucceeds", 1, RecordType::FlashUpgradeBefore12, 0, MessageId::UpgradeSucceeded},
        EmulatedUpgradeCase{"OldHeadFails", 1, RecordType::FlashUpgradeBefore12, 3, MessageId::UpgradeFailed},
        EmulatedUpgradeCase{"NewHeadSucceeds", 2, RecordType::FlashUpgrade, 0, MessageId::UpgradeSucceeded},
        EmulatedUpgradeCase{"NewHeadFails", 3, RecordType::FlashUpgrade, 9, MessageId::UpgradeFailed}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nox::test
