// The login's checks of the greeting and the answer, with the messages they show.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ManagerTestDoubles.h"
#include "manager/DisconnectedState.h"
#include "nox/MessageSink.h"

namespace nox::test {
namespace {

constexpr ReturnValue R(ReturnCode code, StateId state) { return {code, state}; }

class CollectingSink final : public MessageSink {
public:
    void showMessage(const LibraryMessage& message) override {
        std::lock_guard hold(mutex);
        messages.push_back(message);
    }
    std::mutex mutex;
    std::vector<LibraryMessage> messages;
};

class Login : public ::testing::Test {
protected:
    void SetUp() override { setMessageSink(&sink); }
    void TearDown() override { setMessageSink(nullptr); }

    ReturnValue connect(ShowMsgBox show = ShowMsgBox::All, const std::string& login = "dispatcher") {
        return rig.manager->connect(login, "secret", in_addr{htonl(0x7F000001)}, 5555, false, show, AudioRenderer{},
                                    false, nullptr, nullptr, 0);
    }
    std::vector<int> shownIds() {
        std::vector<int> ids;
        for (const LibraryMessage& m : sink.messages) {
            ids.push_back(static_cast<int>(m.textId));
        }
        return ids;
    }

    CollectingSink sink;
    ManagerRig rig;
};

TEST_F(Login, AdministratorReachesAdministrating) {
    rig.script->loginPrivileges = Privileges{.level = 0, .reserved = 0, .radioControl = 1};
    rig.script->greeting.protocolMinor = 2;  // old enough for a user, fine for an administrator
    EXPECT_EQ(connect(), R(Success, Administrating));
    EXPECT_EQ(rig.manager->getStateId(), Administrating);
    EXPECT_EQ(rig.manager->isAdmin(), 1);
    EXPECT_EQ(rig.manager->getPrivilegesLevel(), 0);
    EXPECT_EQ(rig.manager->getRadioControlPriv(), 1u);
    EXPECT_EQ(rig.manager->getDeviceName(), "HUX-5 test");
    EXPECT_EQ(rig.script->takeSent(), std::vector<std::string>{"3"});
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_TRUE(rig.core->workerActive());
}

TEST_F(Login, AdministratorWithUnknownRadioModelStillLogsIn) {
    rig.script->loginPrivileges = Privileges{.level = 0};
    rig.core->parts.radioManagerFactory = [](RadioLink&, std::uint16_t) { return std::unique_ptr<RadioManager>(); };
    EXPECT_EQ(connect(), R(Success, Administrating));
    EXPECT_EQ(rig.manager->getModelId(), -1);
}

struct RefusalCase {
    const char* name;
    std::uint16_t major, minor;
    std::uint32_t level;
    bool denyLogin;
    bool greets;
    bool answersLogin;
    ReturnCode code;
    int message;
};

class LoginRefusal : public Login, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(LoginRefusal, LeavesTheManagerDisconnectedWithoutChannel) {
    const RefusalCase& c = GetParam();
    rig.script->greeting.protocolMajor = c.major;
    rig.script->greeting.protocolMinor = c.minor;
    rig.script->loginPrivileges.level = c.level;
    rig.script->denyLogin = c.denyLogin;
    rig.script->sendGreeting = c.greets;
    rig.script->answerLogin = c.answersLogin;
    EXPECT_EQ(connect(), R(c.code, NoState));
    EXPECT_EQ(rig.manager->getStateId(), Disconnected);
    EXPECT_FALSE(rig.core->channel);
    EXPECT_FALSE(rig.core->session);
    EXPECT_EQ(rig.manager->getPort(), 0);
    EXPECT_EQ(shownIds(), std::vector<int>{c.message});
    EXPECT_FALSE(rig.core->workerActive());
}

INSTANTIATE_TEST_SUITE_P(
    Manager, LoginRefusal,
    ::testing::Values(RefusalCase{"ProtocolTwoRefusesAdministrator", 2, 0, 0, false, true, true, Failure, 195},
                      RefusalCase{"ProtocolTwoRefusesUser", 2, 0, 5, false, true, true, Failure, 195},
                      RefusalCase{"UserBelowOneThree", 1, 2, 5, false, true, true, Failure, 196},
                      RefusalCase{"UserOnProtocolZero", 0, 9, 5, false, true, true, Failure, 196},
                      RefusalCase{"WrongPassword", 1, 3, 5, true, true, true, Refused, 183},
                      RefusalCase{"NoGreeting", 1, 3, 5, false, false, true, Failure, 190},
                      RefusalCase{"NoLoginAnswer", 1, 3, 5, false, true, false, Failure, 186}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Login, OldGatewayMessageNamesBothVersions) {
    rig.script->greeting.protocolMinor = 2;
    ASSERT_EQ(connect(), R(Failure, NoState));
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_NE(sink.messages[0].text.find("1.2"), std::string::npos) << sink.messages[0].text;
    EXPECT_NE(sink.messages[0].text.find("1.3"), std::string::npos) << sink.messages[0].text;
    EXPECT_EQ(sink.messages[0].caption, "Logon error to IP: 127.0.0.1 port: 5555 as dispatcher");
}

TEST_F(Login, RefusalReportsToDisconnectedListeners) {
    rig.script->denyLogin = true;
    EXPECT_EQ(connect(), R(Refused, NoState));
    EXPECT_EQ(rig.log.take(), std::vector<std::string>{"disconnected.error(4,6)"});
}

struct SilenceCase {
    const char* name;
    ShowMsgBox show;
    bool busy;
    bool broken;
    std::vector<int> messages;
};

class UnreachableGateway : public Login, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(UnreachableGateway, ShowsTheWaitMessageOnlyWhenAsked) {
    const SilenceCase& c = GetParam();
    rig.script->connectable = false;
    rig.manager->setBroken(c.broken);
    rig.core->busy.store(c.busy);  // set after the manager's own busy check
    EXPECT_EQ(rig.core->disconnected->connect("u", "p", in_addr{}, 1, false, c.show, AudioRenderer{}, false,
                                              nullptr, nullptr, 0),
              R(Failure, NoState));
    EXPECT_EQ(shownIds(), c.messages);
    EXPECT_FALSE(rig.core->channel);
}

INSTANTIATE_TEST_SUITE_P(Manager, UnreachableGateway,
                         ::testing::Values(SilenceCase{"All", ShowMsgBox::All, false, false, {186}},
                                           SilenceCase{"TimeOutOnlyQuickRefusal", ShowMsgBox::TimeOutOnly, false,
                                                       false, {}},
                                           SilenceCase{"Busy", ShowMsgBox::All, true, false, {}},
                                           SilenceCase{"Broken", ShowMsgBox::All, false, true, {}},
                                           SilenceCase{"None", ShowMsgBox::None, false, false, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Login, UserLoginGoesThroughTheLinkSetUp) {
    EXPECT_EQ(connect(), R(Success, Idle));
    EXPECT_EQ(rig.manager->isAdmin(), 0);
    EXPECT_TRUE(rig.core->session);
    EXPECT_TRUE(sink.messages.empty());
}

// The scripted gateway's login answer names no payload (0): the library's set-up
// gives up before it binds a port or sends anything, and shows nothing.
TEST_F(Login, TheLibrarysSetUpFailsALoginAnswerWithoutAKnownPayload) {
    rig.core->parts.userLinkSetUp = defaultCollaborators().userLinkSetUp;
    EXPECT_EQ(connect(), R(Failure, NoState));
    EXPECT_EQ(rig.manager->getStateId(), Disconnected);
    EXPECT_FALSE(rig.core->channel);
    EXPECT_FALSE(rig.core->session);
    EXPECT_TRUE(sink.messages.empty());
}

class FileProbe : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/nox-probe-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    ReturnValue probe(const std::filesystem::path& p) {
        return static_cast<DisconnectedState&>(rig.manager->getDisconnected()).checkFileName(p.string());
    }

    std::filesystem::path dir;
    ManagerRig rig;
};

TEST_F(FileProbe, NewNameIsCreatedAndRemovedAgain) {
    EXPECT_EQ(probe(dir / "rec.wav"), R(Done, NoState));
    EXPECT_FALSE(std::filesystem::exists(dir / "rec.wav"));
}

TEST_F(FileProbe, ExistingFileIsLeftAsItWas) {
    { std::ofstream(dir / "rec.wav") << "kept"; }
    EXPECT_EQ(probe(dir / "rec.wav"), R(Error, NoState));
    std::ifstream in(dir / "rec.wav");
    std::string content;
    in >> content;
    EXPECT_EQ(content, "kept");
}

TEST_F(FileProbe, LinkIsNotFollowed) {
    { std::ofstream(dir / "target") << "kept"; }
    std::filesystem::create_symlink(dir / "target", dir / "rec.wav");
    EXPECT_EQ(probe(dir / "rec.wav"), R(Error, NoState));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "rec.wav"));
    EXPECT_EQ(std::filesystem::file_size(dir / "target"), 4u);
}

TEST_F(FileProbe, MissingFolderIsAnError) { EXPECT_EQ(probe(dir / "none" / "rec.wav"), R(Error, NoState)); }

}  // namespace
}  // namespace nox::test
