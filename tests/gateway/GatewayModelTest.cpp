// The emulated gateway's answers, without a connection.
#include "GatewayModel.h"

#include <gtest/gtest.h>

#include "wire/RecordLayouts.h"

namespace nox::gateway {
namespace {

using T = RecordType;
using wire::makePacket;

// The common starting point: one account with only the third privilege set and one with only the
// first, and the lowest four outputs on. The expected values in the tests below are worked out
// from these settings.
GatewayConfig config() {
    GatewayConfig c;
    c.users = {{"admin", "secret", {0, 0, 1}}, {"user", "pw", {30, 0, 0}}};
    c.gpioPins = 0x0F;
    c.gpioMask = 0xFF;
    c.display.cellCount = 16;
    c.display.rowWidth = 8;
    return c;
}

// Reduces a reply to its record types in order, so that one comparison checks both how many
// records there are and their sequence.
std::vector<std::int32_t> typesOf(const Reply& reply) {
    std::vector<std::int32_t> types;
    for (const Packet& p : reply.records) types.push_back(p.header.type);
    return types;
}

Packet parameterRequest(std::string_view name) {
    ParameterOpData data;
    // The length counts the terminating zero. The copy below does not write that byte, so it
    // relies on the record's data starting out as zeros.
    data.head.length1 = static_cast<std::int32_t>(name.size() + 1);
    std::copy(name.begin(), name.end(), data.data.begin());
    return makePacket(T::ParameterOpReq, data);
}

// A name without its terminating zero, so that reading past its length shows.
Packet parameterRequestOfLength(std::int32_t length1) {
    ParameterOpData data;
    // Stored as given, without a check, since the cases need lengths that the model has to refuse.
    data.head.length1 = length1;
    data.data.fill('x');
    return makePacket(T::ParameterOpReq, data);
}

Packet serialMode(std::uint8_t port) {
    SerialSetParams params;
    params.port = port;
    // Differs from the configured start value, so a stored mode can be told from an untouched one.
    params.mode = SerialPassThroughOn;
    return makePacket(T::SerialSetParams, params);
}

// One row of the table below: the request, and the types of the records it must bring, in order.
// An empty list means no answer at all.
struct AnswerCase {
    const char* name;
    Packet request;
    std::vector<std::int32_t> answer;
};

// Covers the choice of answer for the request types and their refusals. The contents of the
// answers are checked in the tests after it.
TEST(GatewayModelTest, AnswersEachRequestOfTheConsole) {
    UserAdd newUser;
    newUser.login.assign("new");
    // Has no password, which is enough here: the model looks only at the login when it decides
    // whether an account can be added or altered.
    UserAdd existing;
    existing.login.assign("user");
    UserAdd missing;
    missing.login.assign("nobody");
    const std::vector<std::uint8_t> bytes{1, 2};
    // The expected answers hold for the state right after config(). The queries are refused
    // because PTT and squelch start off, the user list has two entries for the two accounts, and
    // serial data stays unanswered because the configured radio model is not a TK-7180.
    const AnswerCase cases[] = {
        {"login", loginRequest("user", "pw"), {T::LoginAck}},
        {"wrong password", loginRequest("user", "no"), {T::Deny}},
        {"unknown user", loginRequest("ghost", "pw"), {T::Deny}},
        {"PTT on", makePacket(T::SetPtt, SetPtt{1}), {T::Ack}},
        {"PTT query while off", makePacket(T::SetPtt, SetPtt{-1}), {T::Deny}},
        {"squelch open", makePacket(T::UnlockSquelch, UnlockSquelch{1}), {T::Ack}},
        {"squelch query while closed", makePacket(T::UnlockSquelch, UnlockSquelch{-1}), {T::Deny}},
        {"clear outputs", makePacket(T::ClearOutputs, wire::Word{1}), {T::Ack}},
        {"set outputs", makePacket(T::SetOutputs, wire::Word{1}), {T::Ack}},
        {"read GPIO", makePacket(T::GpioReadReq), {T::GpioPins}},
        {"GPIO state, then its notice", makePacket(T::GpioStateReq), {T::Ack, T::AsyncGpioChanged}},
        {"keep-alive", makePacket(T::SerialGetParamsReq, SerialGetParamsReq{255}), {T::Ack}},
        {"serial parameters", makePacket(T::SerialGetParamsReq, SerialGetParamsReq{1}), {T::SerialGetParamsAck}},
        {"serial data", serialDataPacket(T::SerialSendData, 1, bytes), {}},
        {"pass-through data", serialDataPacket(T::PassThroughData, 1, bytes), {}},
        {"frame buffer, then the radio's frames", makePacket(T::SerialFramebufferReq, SerialFramebufferReq{1}),
         {T::Ack, T::SerialSendData}},
        {"frame buffer without display, then the status frame",
         makePacket(T::SerialFramebufferReqNoDisplay, SerialFramebufferReq{1}), {T::Ack, T::SerialSendData}},
        {"front panel action without key frames", makePacket(T::SerialGMFrontEmuAction, SerialGMFrontEmuAction{}),
         {T::Deny}},
        {"display", makePacket(T::SerialGMFrontEmuGetDisplay), {T::SerialGMFrontEmuGetDisplay}},
        {"user list", makePacket(T::UserListReq), {T::UserListAck, T::UserListEntry, T::UserListEntry}},
        {"add user", makePacket(T::UserAdd, newUser), {T::Ack}},
        {"add a user that exists", makePacket(T::UserAdd, existing), {T::Deny}},
        {"alter user", makePacket(T::UserAlter, existing), {T::Ack}},
        {"alter a user that does not exist", makePacket(T::UserAlter, missing), {T::Deny}},
        {"delete user", makePacket(T::UserDelete, UserDelete{existing.login}), {T::Ack}},
        {"delete a user that does not exist", makePacket(T::UserDelete, UserDelete{missing.login}), {T::Deny}},
        {"main configuration", makePacket(T::MainConfigReq), {T::MainConfigGetAck}},
        {"save main configuration", makePacket(T::MainConfigSave, MainConfigSave{}), {T::Ack}},
        {"restart", makePacket(T::RestartReq), {T::Ack}},
        {"serial mode", serialMode(1), {T::Ack}},
        {"serial mode of a port that does not exist", serialMode(2), {T::Deny}},
        {"MAC address", parameterRequest(MacParameter), {T::ParameterOpAck}},
        {"unknown parameter", parameterRequest("orca.none"), {T::Deny}},
        {"parameter name longer than its field", parameterRequestOfLength(4097), {T::Deny}},
        {"parameter name of negative length", parameterRequestOfLength(-1), {T::Deny}},
        {"upgrade head", makePacket(T::FlashUpgrade, FlashUpgrade{}), {T::Ack}},
        {"upgrade head of old gateways", makePacket(T::FlashUpgradeBefore12, FlashUpgrade{}), {T::Ack}},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new model for each row keeps the rows independent. With a shared one, "delete user"
        // would remove an account, and "PTT on" would turn the later query's refusal into an
        // acknowledgement.
        GatewayModel model(config());
        EXPECT_EQ(typesOf(model.answer(c.request)), c.answer);
    }
}

TEST(GatewayModelTest, LoginAnswerCarriesTheUserAndTheGatewaysSettings) {
    GatewayConfig c = config();
    // The values differ from the defaults in GatewayConfig, so an answer filled with defaults
    // would fail the checks.
    c.rtpPort = 8010;
    c.sessionToken = {9, 8, 7, 6};
    c.payloadType = 3;
    c.deviceName = "North";
    c.radioModelId = 4;
    GatewayModel model(c);
    const Reply reply = model.answer(loginRequest("admin", "secret"));
    ASSERT_EQ(reply.records.size(), 1u);
    const LoginAck ack = wire::decodeBody<LoginAck>(reply.records[0]);
    EXPECT_EQ(ack.privileges, (Privileges{0, 0, 1}));
    EXPECT_EQ(ack.rtpPort, 8010u);
    EXPECT_EQ(ack.sessionToken, (std::array<std::uint8_t, 4>{9, 8, 7, 6}));
    EXPECT_EQ(ack.payloadType, 3);
    EXPECT_EQ(ack.deviceName.str(), "North");
    // The model number travels in word 1 of the radio type data, not in word 0.
    EXPECT_EQ(ack.radioTypeData[1], 4u);
    // The call without a session uses the model's own, which is the one loggedIn() reports.
    EXPECT_EQ(model.loggedIn(), "admin");
}

TEST(GatewayModelTest, RequestsChangeTheStateLaterAnswersReport) {
    GatewayModel model(config());
    // Starting at 0x0F, setting 0x30 gives 0x3F, and clearing 0x03 then leaves 0x3C. The lines
    // named in neither request keep their state.
    model.answer(makePacket(T::SetOutputs, wire::Word{0x30}));
    model.answer(makePacket(T::ClearOutputs, wire::Word{0x03}));
    EXPECT_EQ(wire::decodeBody<GpioPins>(model.answer(makePacket(T::GpioReadReq)).records[0]).pins, 0x3Cu);
    // The notice is the second record; the first is the acknowledgement.
    const AsyncGpioChanged gpio = wire::decodeBody<AsyncGpioChanged>(model.answer(makePacket(T::GpioStateReq)).records[1]);
    EXPECT_EQ(gpio.value, 0x3Cu);
    EXPECT_EQ(gpio.mask, 0xFFu);

    model.answer(makePacket(T::SetPtt, SetPtt{1}));
    model.answer(makePacket(T::UnlockSquelch, UnlockSquelch{1}));
    // The same queries are refused on a new model, so the acknowledgement here shows that the set
    // requests were kept.
    EXPECT_EQ(typesOf(model.answer(makePacket(T::SetPtt, SetPtt{-1}))), std::vector<std::int32_t>{T::Ack});
    EXPECT_EQ(typesOf(model.answer(makePacket(T::UnlockSquelch, UnlockSquelch{-1}))), std::vector<std::int32_t>{T::Ack});

    UserAdd added;
    added.login.assign("new");
    added.password.assign("pw2");
    added.privileges = {5, 0, 1};
    model.answer(makePacket(T::UserAdd, added));
    model.answer(makePacket(T::UserDelete, UserDelete{FixedText<32>::of("user")}));
    // The added account went to the end and the deletion closed the gap before it, so "new" is now
    // second. The comparison also covers passwords and privileges.
    EXPECT_EQ(model.config().users, (std::vector<GatewayUser>{{"admin", "secret", {0, 0, 1}}, {"new", "pw2", {5, 0, 1}}}));
    EXPECT_EQ(typesOf(model.answer(loginRequest("new", "pw2"))), std::vector<std::int32_t>{T::LoginAck});

    MainConfig stored;
    stored.bytes[172] = 3;
    model.answer(makePacket(T::MainConfigSave, MainConfigSave{stored}));
    // Compares the whole configuration, so the byte set above has to come through the save, the
    // model and the answer.
    EXPECT_EQ(wire::decodeBody<MainConfigGetAck>(model.answer(makePacket(T::MainConfigReq)).records[0]).config, stored);

    model.answer(serialMode(1));
    // Read from the configuration, since no answer reports the stored modes.
    EXPECT_EQ(model.config().serialModes[1], SerialPassThroughOn);
}

TEST(GatewayModelTest, ParameterAnswerPutsTheValueAfterTheName) {
    GatewayConfig c = config();
    c.mac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    c.parameters["orca.name"] = {'n', 'o'};
    GatewayModel model(c);

    const ParameterOpData mac = wire::decodeBody<ParameterOpData>(model.answer(parameterRequest(MacParameter)).records[0]);
    // "orca.net.mac" has 12 characters, and its terminating zero makes 13. The six bytes of the
    // address therefore take places 13 to 18.
    EXPECT_EQ(mac.head.length1, 13);
    EXPECT_EQ(mac.head.length2, 6);
    // Reading the data as a C string stops at the zero behind the name, which shows that the value
    // did not overwrite it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(mac.data.data())), MacParameter);
    EXPECT_EQ(mac.data[13], 0x00);
    EXPECT_EQ(mac.data[18], 0x5E);

    const ParameterOpData name = wire::decodeBody<ParameterOpData>(model.answer(parameterRequest("orca.name")).records[0]);
    EXPECT_EQ(name.head.length2, 2);
    // "orca.name" takes 9 characters and a zero, so its value starts at place 10.
    EXPECT_EQ(name.data[10], 'n');
}

TEST(GatewayModelTest, UpgradeWaitsForTheImageThenAnswersAndReports) {
    FlashUpgrade head;
    head.sectionSize = {100, 0, -5, 20};
    GatewayConfig c = config();
    c.upgradeResult = 7;
    GatewayModel model(c);
    // 100 + 0 + 0 + 20: the negative section counts as nothing instead of reducing the sum.
    EXPECT_EQ(model.answer(makePacket(T::FlashUpgrade, head)).imageBytes, 120u);
    // An empty image is still awaited, and answered.
    const Reply empty = model.answer(makePacket(T::FlashUpgrade, FlashUpgrade{{0, -5, 0, 0}}));
    // The size alone looks like that of a reply without an image; the flag below tells the two
    // apart.
    EXPECT_EQ(empty.imageBytes, 0u);
    EXPECT_TRUE(empty.imageFollows);

    // Works although no image was handed over, because the model keeps no record of a pending
    // upgrade. Reading the bytes first is up to the caller.
    const Reply done = model.imageReply();
    ASSERT_EQ(typesOf(done), (std::vector<std::int32_t>{T::Ack, T::AsyncUpgradeStatus}));
    EXPECT_EQ(wire::decodeBody<AsyncUpgradeStatus>(done.records[1]).result, 7u);

    // The non-const config() changes the running model, and the next reply already follows it.
    model.config().upgradeNotice = false;
    EXPECT_EQ(typesOf(model.imageReply()), std::vector<std::int32_t>{T::Ack});
}

TEST(GatewayModelTest, GreetingCarriesTheConfiguredVersions) {
    GatewayConfig c;
    c.greeting.protocolMajor = 2;
    c.greeting.protocolMinor = 0;
    c.greeting.softwareBuild = 99;
    // The packet is returned by value, so it outlives the temporary model.
    const Packet greeting = GatewayModel(c).greeting();
    EXPECT_EQ(greeting.header.type, T::ProtocolInfo);
    EXPECT_EQ(wire::decodeBody<ProtocolInfo>(greeting), c.greeting);
}

}  // namespace
}  // namespace nox::gateway
