// The emulated radio's front panel: its frames decode with each model's own adapter,
// and it understands the console's key presses.
#include "FrontPanel.h"

#include <gtest/gtest.h>

#include "FakeRadioLink.h"
#include "GatewayModel.h"
#include "wire/RecordLayouts.h"
#include "radios/GmRadioManager.h"
#include "radios/RadioManagerFactory.h"

namespace nox::gateway {
namespace {

using T = RecordType;
using wire::makePacket;

// The leading bytes come as a list because they may be zero, and a string built from a plain
// literal would end at the first zero.
std::string bytesText(std::initializer_list<std::uint8_t> head, const std::string& text) {
    std::string out(head.begin(), head.end());
    return out + text;
}

// One model with the property that should receive a display row. The expected row value includes
// the position and attribute bytes in front of the text, not the text alone.
struct FrameCase {
    const char* name;
    RadioType model;
    RadioProperty row;
    std::string rowValue;
    std::string status;
};

// What the model's adapter makes of the emulator's answer to a frame-buffer request.
TEST(FrontPanelTest, EachModelsAdapterDecodesTheFrames) {
    const std::string padded14 = "CHANNEL 1     ";
    // The one-row models keep the nine characters as they are, while the GM-380 pads to 14 and the
    // TK-7180 to 15. The third GM-380 row starts with 0x20 because its index 2 sits in the high
    // nibble.
    const FrameCase cases[] = {
        {"GM-360", RadioType::GM360, RadioProperty::DisplayRow1, bytesText({0, 0}, "CHANNEL 1"), "\xFF"},
        {"GM-660", RadioType::GM660, RadioProperty::DisplayRow1, bytesText({0, 0}, "CHANNEL 1"), "\xFF"},
        {"GM-1280", RadioType::GM1280, RadioProperty::DisplayRow1, bytesText({0, 0}, "CHANNEL 1"), "\xFF"},
        {"GM-380 first row", RadioType::GM380, RadioProperty::DisplayRow1, bytesText({0x00, 0}, padded14), "\xFF"},
        {"GM-380 third row", RadioType::GM380, RadioProperty::DisplayRow3, bytesText({0x20, 0}, "ZONE B        "),
         "\xFF"},
        {"TK-7180", RadioType::TK7180, RadioProperty::DisplayRow1, "CHANNEL 1      ", "012345678901"},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        GatewayConfig config;
        config.radioModelId = static_cast<std::uint16_t>(c.model);
        config.frontPanel.rows = {"CHANNEL 1", "", "ZONE B", ""};
        config.frontPanel.tkStatus = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '1'};
        GatewayModel model(config);
        const Reply reply = model.answer(makePacket(T::SerialFramebufferReq, SerialFramebufferReq{0}));
        // The count is asserted, not just expected, because records[1] is read right after it.
        ASSERT_EQ(reply.records.size(), 2u);
        ASSERT_EQ(reply.records[1].header.type, T::SerialSendData);

        // A new link for each case keeps properties stored by an earlier model from satisfying
        // this one's expectations.
        test::FakeRadioLink link;
        const auto adapter = createRadioManager(config.radioModelId, link);
        ASSERT_NE(adapter, nullptr);
        EXPECT_TRUE(adapter->processPacket(reply.records[1]));
        EXPECT_EQ(link.properties.getValue(c.row).getString(), c.rowValue);
        EXPECT_EQ(link.properties.getValue(RadioProperty::StatusFrame).getString(), c.status);
    }
}

TEST(FrontPanelTest, AnEmptyOneRowDisplayIsItsClearFrame) {
    FrontPanelState panel;
    panel.rows[0].clear();
    const auto frames = frontPanelFrames(RadioType::GM360, panel);
    const std::vector<std::uint8_t> clear{0xFF, 0x34, 0x00, 0x03, 0x00, 0x40};
    // std::equal reads as many bytes from frames as clear holds, so a shorter result has to stop
    // the test here.
    ASSERT_GE(frames.size(), clear.size());
    EXPECT_TRUE(std::equal(clear.begin(), clear.end(), frames.begin()));
}

TEST(FrontPanelTest, FrontPanelActionsPressTheKeyOfTheirFrames) {
    const auto press = GmRadioManager::keyFrame(0x30, true);
    const auto release = GmRadioManager::keyFrame(0x30, false);
    auto badCheck = press;
    // Flipping the lowest bit changes the check byte alone, leaving a frame that is well-formed in
    // all other respects: for key 0x30 pressed, 0xB6 becomes 0xB7.
    badCheck[6] ^= 1;
    const auto otherKey = GmRadioManager::keyFrame(0x31, false);
    // The answer lists the record types in sending order; keys is what the model must have noted,
    // which is nothing for a denied action.
    struct Case {
        const char* name;
        Packet action;
        std::vector<std::int32_t> answer;
        std::vector<FrontPanelKey> keys;
    };
    // Commands that include a press are answered with an Ack and new display data, a lone release
    // with the Ack only. Each denied case breaks one condition of decodeFrontEmuAction, so a
    // failure points at the check concerned.
    const Case cases[] = {
        {"press and release", frontEmuActionPacket(press, release, FrontEmuPressRelease), {T::Ack, T::SerialSendData},
         {{0x30, FrontEmuPressRelease}}},
        {"press", frontEmuActionPacket(press, release, FrontEmuPress), {T::Ack, T::SerialSendData},
         {{0x30, FrontEmuPress}}},
        {"release: the display stays", frontEmuActionPacket(press, release, FrontEmuRelease), {T::Ack},
         {{0x30, FrontEmuRelease}}},
        {"wrong check byte", frontEmuActionPacket(badCheck, release, FrontEmuPress), {T::Deny}, {}},
        {"frames of two keys", frontEmuActionPacket(press, otherKey, FrontEmuPress), {T::Deny}, {}},
        {"frames swapped", frontEmuActionPacket(release, press, FrontEmuPress), {T::Deny}, {}},
        {"short frame", frontEmuActionPacket(std::span(press).first(6), release, FrontEmuPress), {T::Deny}, {}},
        {"unknown command", frontEmuActionPacket(press, release, static_cast<RadioFrontEmuCommand>(3)), {T::Deny}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own model, since keysPressed would otherwise carry over into the next
        // comparison.
        GatewayModel model;
        std::vector<std::int32_t> types;
        for (const Packet& p : model.answer(c.action).records) types.push_back(p.header.type);
        EXPECT_EQ(types, c.answer);
        EXPECT_EQ(model.config().keysPressed, c.keys);
    }
}

TEST(FrontPanelTest, Tk7180AnswersItsCommandsWithFrames) {
    GatewayConfig config;
    config.radioModelId = static_cast<std::uint16_t>(RadioType::TK7180);
    GatewayModel model(config);
    // Garbage before and between the commands is skipped as the radio does.
    const std::vector<std::uint8_t> bytes{0x55, 0x02, 'J', 'E', 'S', 0x03, 0x02, '[', '1', 0x35, 0x03,
                                          0x00, 0x02, 'J', 'I', 'A', 0x03};
    const Reply reply = model.answer(serialDataPacket(T::SerialSendData, 0, bytes));
    // The bytes hold three complete commands: a display query, key 0x35 and a secondary query. The
    // secondary query comes last, so the last record is expected to hold the status frame alone.
    ASSERT_EQ(reply.records.size(), 3u);
    const auto status = frontPanelStatusFrame(RadioType::TK7180, config.frontPanel);
    const SerialData last = wire::decodeBody<SerialData>(reply.records[2]);
    // Only the first head.length bytes of data belong to the frame, so the comparison stops there.
    EXPECT_EQ(std::vector<std::uint8_t>(last.data.begin(), last.data.begin() + last.head.length), status);
    EXPECT_EQ(model.config().keysPressed, (std::vector<FrontPanelKey>{{0x35, FrontEmuPress}}));

    // A Motorola radio takes serial data without an answer.
    GatewayModel motorola;
    // The same bytes go to a model with the default configuration, so the radio type alone
    // accounts for the different outcome.
    EXPECT_TRUE(motorola.answer(serialDataPacket(T::SerialSendData, 0, bytes)).records.empty());
    EXPECT_TRUE(motorola.config().keysPressed.empty());
}

}  // namespace
}  // namespace nox::gateway
