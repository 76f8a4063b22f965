// The radio panel's display and indicators on a real link: what the gateway's radio
// shows lands on the panel's rows, the indicators follow the link's states, and the
// colours follow the indicators.

#include "PanelTestSupport.h"

#include "MatrixStatic.h"
#include "NoxModule.h"
#include "wire/RecordLayouts.h"
#include "nox/FixedText.h"
#include "nox/RadioProperties.h"
#include "panel/RadioPanelDisplay.h"
#include "panel/RadioPanelKeys.h"

#include <QAbstractButton>
#include <QLabel>

#include <gtest/gtest.h>

namespace orca::test {
namespace {

using nox::RadioProperty;
using nox::RadioType;
using panel::kDisplayColumns;
using panel::kDisplayRows;

// Reads the core's own copy of the display, not the painted widget. The index is not checked here,
// so r has to stay from 0 to kDisplayRows - 1.
QString row(PanelRig& rig, int r) { return rig.core().display().rows()[static_cast<std::size_t>(r)]; }

/// Every row is the display's width.
::testing::AssertionResult rowsWhole(PanelRig& rig) {
    // The first row of another length ends the check, and its text goes into the failure message,
    // so a caller's EXPECT_TRUE shows which row broke the rule.
    for (const QString& r : rig.core().display().rows()) {
        if (r.size() != kDisplayColumns) return ::testing::AssertionFailure() << "row \"" << r.toStdString() << "\"";
    }
    return ::testing::AssertionSuccess();
}

/// The radio's serial bytes, as the gateway forwards them from its port 0.
bool sendSerial(PanelRig& rig, std::vector<std::uint8_t> bytes) {
    // The span only views the bytes. They are a by-value parameter, so they live until the packet
    // has been built and sent.
    return rig.emulator().sendNotice(
        nox::gateway::serialDataPacket(nox::RecordType::SerialSendData, 0, std::span(bytes.data(), bytes.size())));
}

/// A GM-380 display row frame: position, attribute, 14 characters.
std::vector<std::uint8_t> gm380Row(std::uint8_t position, std::uint8_t attribute, const std::string& text) {
    // The result has 21 bytes: six in front, 14 characters and a closing zero.
    std::vector<std::uint8_t> out{0xFF, 0x34, 0x00, 0x11, position, attribute};
    // Shorter text is filled up with blanks and longer text is cut, so "MENU" becomes its four
    // letters and ten blanks. The blanks also overwrite what the row showed behind the new text.
    for (std::size_t i = 0; i < 14; ++i) out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ');
    out.push_back(0x00);
    return out;
}

// The tests send state 1 when the named user starts to talk and 0 when the user stops. The name
// travels in a fixed field of 32, which holds the 24-character name used below.
bool sendPtt(PanelRig& rig, std::uint32_t state, const std::string& user) {
    return rig.emulator().sendNotice(nox::wire::makePacket(nox::RecordType::AsyncPttChanged,
                                                           nox::AsyncPttChanged{state, nox::FixedText<32>::of(user)}));
}

// One radio model with the text its emulated front panel shows and the places where the panel must
// put it. Only the non-empty rows are listed as expected.
struct ModelCase {
    const char* name;
    RadioType model;
    std::array<std::string, 4> shown;
    std::vector<std::pair<int, std::string>> rows;  ///< display row, text from column 3
};

class RadioPanelModels : public testing::TestWithParam<ModelCase> {};

// The gateway's four rows go in before the login and are sent as a notice, then looked for on the
// panel. On the GM380 rows 0, 1 and 3 of the radio land on display rows 2, 3 and 5; the other
// models have one line, on row 3.
TEST_P(RadioPanelModels, TheRadiosDisplayLandsOnItsRows) {
    const ModelCase& c = GetParam();
    PanelRig rig(PanelRig::Options{.model = c.model, .gateway = [&](nox::gateway::GatewayConfig& g) {
        g.frontPanel.rows = c.shown;
    }});
    ASSERT_TRUE(rig.emulator().sendFrontPanel());
    for (const auto& expected : c.rows) {
        const auto& r = expected.first;
        const auto& text = expected.second;
        // The notice arrives asynchronously, so the row is polled with the UI events running.
        // Columns 0 to 2 are skipped, and startsWith leaves the padding behind the text out of the
        // comparison.
        EXPECT_TRUE(waitFor([&] { return row(rig, r).mid(3).startsWith(QString::fromStdString(text)); }))
            << "row " << r << " is \"" << row(rig, r).toStdString() << "\"";
    }
    EXPECT_TRUE(rowsWhole(rig));
    // The radio's text must not spill into row 0, which keeps the gateway's name while nobody
    // talks.
    EXPECT_EQ(row(rig, 0).trimmed(), QStringLiteral("North gateway"));
    keepGrab(grab(rig.panel()), QStringLiteral("radio-panel-%1").arg(QString::fromLatin1(c.name)));
}

// The case name becomes part of the test's name, so it has to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Display, RadioPanelModels,
    testing::Values(ModelCase{"GM360", RadioType::GM360, {"CH 5 NORTH", "", "", ""}, {{3, "CH 5 NORTH"}}},
                    ModelCase{"GM380", RadioType::GM380, {"CHANNEL 1", "ZONE 2", "", "SCAN"},
                              {{2, "CHANNEL 1"}, {3, "ZONE 2"}, {5, "SCAN"}}},
                    ModelCase{"GM660", RadioType::GM660, {"DEPOT", "", "", ""}, {{3, "DEPOT"}}},
                    ModelCase{"TK7180", RadioType::TK7180, {"TK CHANNEL 7", "", "", ""}, {{3, "TK CHANNEL 7"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The GM-660 reads its display as a record of cells; a highlighted first cell
// highlights the row.
TEST(RadioPanelDisplay, TheDisplayRecordFillsTheRadiosRow) {
    // Unlike the tests that send a front panel notice, this one changes the emulated record first
    // and then has the connection ask for it, so the text comes back as the answer to a query.
    PanelRig rig(PanelRig::Options{.model = RadioType::GM660});
    rig.emulator().updateConfig([](nox::gateway::GatewayConfig& c) {
        // Eleven characters and five blanks make exactly the 16 cells announced below, so no cell
        // keeps an older value.
        const std::string text = "RECORD TEXT     ";
        c.display.cellCount = 16;
        c.display.rowWidth = 16;
        for (std::size_t i = 0; i < text.size(); ++i) c.display.cells[i] = static_cast<std::uint8_t>(text[i]);
        // The highlight bit goes in after the loop, which assigns whole cells and would wipe it.
        // The letter stays in the low byte: 'R' is 0x52, and the cell becomes 0x1052.
        c.display.cells[0] |= 0x1000;
    });
    rig.connection().requestRadioData(nox::QueryDisplay);
    ASSERT_TRUE(waitFor([&] { return row(rig, 3).mid(3).startsWith(QStringLiteral("RECORD TEXT")); }))
        << row(rig, 3).toStdString();
    // A highlighted row carries a mark on either side of its text: character 136 in column 1 and
    // 137 in column 20. The 16 cells fill columns 3 to 18, so neither mark covers a letter.
    EXPECT_EQ(row(rig, 3)[1], QChar(136));
    EXPECT_EQ(row(rig, 3)[20], QChar(137));
    EXPECT_EQ(rig.panel().Display()->LineAttribute(3), CMatrixStatic::kHighlight);
}

// A GM-380 row frame whose attribute says so leaves out the last line and blanks row 5.
TEST(RadioPanelDisplay, TheExtraRowRuleBlanksTheLastRow) {
    PanelRig rig(PanelRig::Options{.gateway = [](nox::gateway::GatewayConfig& g) {
        g.frontPanel.rows = {"CHANNEL 1", "ZONE 2", "", "SCAN"};
    }});
    ASSERT_TRUE(rig.emulator().sendFrontPanel());
    // Row 5 must hold its text first, otherwise finding it blank at the end would prove nothing
    // about the frame.
    ASSERT_TRUE(waitFor([&] { return row(rig, 5).mid(3).startsWith(QStringLiteral("SCAN")); }));
    ASSERT_TRUE(sendSerial(rig, gm380Row(0x10, 0x20, "MENU")));
    ASSERT_TRUE(waitFor([&] { return row(rig, 3).mid(3).startsWith(QStringLiteral("MENU")); }));
    // Read without a further wait: the frame that writes MENU must have blanked row 5 by the time
    // MENU can be seen.
    EXPECT_EQ(row(rig, 5).trimmed(), QString());
}

TEST(RadioPanelDisplay, IconFramesShowAndEmptyTheirCells) {
    PanelRig rig;
    // A lambda rather than a stored string, so that the waits below read the row afresh on each
    // look.
    const auto icons = [&] { return row(rig, 1); };
    // Cell value 0 for cells 0 to 3 (mask 0x000F), then value 3 empties cells 0 and 1.
    ASSERT_TRUE(sendSerial(rig, {0xF5, 0x35, 0x00, 0x00, 0x0F, 0x00, 0x00}));
    ASSERT_TRUE(waitFor([&] { return icons().contains(QChar(128)); })) << icons().toStdString();
    // A cell's glyph is 128 plus its number, so cells 0 to 3 show 128 to 131. Glyph 132 would
    // belong to cell 4, which the mask leaves out.
    for (const char16_t glyph : {128, 129, 130, 131}) EXPECT_TRUE(icons().contains(QChar(glyph))) << int(glyph);
    EXPECT_FALSE(icons().contains(QChar(132)));
    ASSERT_TRUE(sendSerial(rig, {0xF5, 0x35, 0x03, 0x00, 0x03, 0x00, 0x00}));
    // The second mask, 0x0003, names cells 0 and 1. Cells 2 and 3 are outside it and must keep
    // their glyphs, which shows that a frame changes the masked cells and does not redraw the
    // whole row.
    ASSERT_TRUE(waitFor([&] { return !icons().contains(QChar(128)); })) << icons().toStdString();
    EXPECT_FALSE(icons().contains(QChar(129)));
    EXPECT_TRUE(icons().contains(QChar(130)));
    EXPECT_TRUE(icons().contains(QChar(131)));
    EXPECT_EQ(rig.panel().Display()->LineAttribute(1), CMatrixStatic::kHighlight);
    keepGrab(grab(rig.panel()), QStringLiteral("radio-panel-icons"));
}

TEST(RadioPanelDisplay, WhoIsTalkingShowsInRowZeroAndTheStatusLine) {
    PanelRig rig;
    const std::string name = "Dispatcher North Depot 7";  // 24 characters
    ASSERT_TRUE(sendPtt(rig, 1, name));
    ASSERT_TRUE(waitFor([&] { return row(rig, 0).startsWith(QStringLiteral("Dispatcher")); }))
        << row(rig, 0).toStdString();
    // The row is cut to the display's 22 columns, so the 24-character name reads "Dispatcher North
    // Depot" without its last blank and digit. The status line's tooltip below still holds the
    // full name.
    EXPECT_EQ(row(rig, 0), QString::fromStdString(name).left(kDisplayColumns));
    auto* status = qobject_cast<QLabel*>(rig.item(panel::control::kStatus));
    ASSERT_NE(status, nullptr);
    // The label is waited for on its own, as the row having changed does not say that the label
    // has too.
    EXPECT_TRUE(waitFor([&] { return status->toolTip() == QString::fromStdString(name); }))
        << status->toolTip().toStdString();
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("Dispatcher"))) << status->text().toStdString();
    keepGrab(grab(rig.panel()), QStringLiteral("radio-panel-ptt-user"));

    ASSERT_TRUE(sendPtt(rig, 0, name));
    // The end of the talk must bring back the gateway's name, not leave row 0 blank, and must
    // clear both the label's text and its tooltip.
    ASSERT_TRUE(waitFor([&] { return row(rig, 0).trimmed() == QStringLiteral("North gateway"); }))
        << row(rig, 0).toStdString();
    EXPECT_TRUE(waitFor([&] { return status->text().isEmpty() && status->toolTip().isEmpty(); }));
}

// Both cases report the radio as unavailable; broken decides whether the link is marked as broken
// as well, which changes the reason shown in row 0.
struct OfflineCase {
    const char* name;
    bool broken;
    const char* text;
};

class RadioPanelOffline : public testing::TestWithParam<OfflineCase> {};

TEST_P(RadioPanelOffline, AnUnavailableRadioSaysWhy) {
    PanelRig rig(PanelRig::Options{.gateway = [](nox::gateway::GatewayConfig& g) {
        g.frontPanel.rows = {"CHANNEL 1", "ZONE 2", "", ""};
    }});
    ASSERT_TRUE(rig.emulator().sendFrontPanel());
    // The radio's text must be on the display before the radio goes, so that the blank rows
    // checked later are known to have been cleared.
    ASSERT_TRUE(waitFor([&] { return row(rig, 2).mid(3).startsWith(QStringLiteral("CHANNEL 1")); }));
    if (GetParam().broken) {
        // The mark is set before the core hears of the change, because the core picks its text
        // while handling it. The emulator's session is still up, so the change is handed to the
        // core directly instead of coming from the gateway.
        rig.connection().getManager().setBroken(true);
        nox::RadioProperties properties;
        properties.setValue(RadioProperty::RadioAvailable, false);
        rig.core().onPropertiesChange(properties);
    } else {
        ASSERT_TRUE(rig.sendRadioAvailable(false));
    }
    ASSERT_TRUE(waitFor([&] { return row(rig, 0).trimmed() == QString::fromLatin1(GetParam().text); }))
        << row(rig, 0).toStdString();
    EXPECT_FALSE(rig.panel().Led(panel::PowerLed));
    EXPECT_FALSE(rig.panel().Led(panel::SquelchReceiveLed));
    EXPECT_FALSE(rig.panel().Led(panel::TransmitLed));
    // Starts at 1, since row 0 holds the reason and the radio's old text must be gone from the
    // others.
    for (int r = 1; r < kDisplayRows; ++r) EXPECT_EQ(row(rig, r).trimmed(), QString()) << r;
    // The link gets its usual state back before the rig takes down the panel and the connection.
    rig.connection().getManager().setBroken(false);
}

INSTANTIATE_TEST_SUITE_P(Display, RadioPanelOffline,
                         testing::Values(OfflineCase{"RadioGone", false, "Transceiver is offline"},
                                         OfflineCase{"LinkBroken", true, "No TCP/IP connection"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Property strings too short for their rule, and lines that run past the last column.
TEST(RadioPanelDisplay, ShortStringsAndLongLinesStayWithinTheDisplay) {
    PanelRig rig(PanelRig::Options{.model = RadioType::GM360});
    // A GM-360 line from the last position column (15, so column 18) keeps 4 characters.
    std::vector<std::uint8_t> frame{0xFF, 0x34, 0x00, 0x13, 0x0F, 0x00};
    // Sixteen characters are sent from column 18 of a display with 22 columns. A to D fall on
    // columns 18 to 21, C gives way to the mark column, and the other twelve must be dropped
    // without lengthening the row.
    for (const char c : std::string("ABCDEFGHIJKLMNOP")) frame.push_back(static_cast<std::uint8_t>(c));
    frame.push_back(0x00);
    ASSERT_TRUE(sendSerial(rig, frame));
    ASSERT_TRUE(waitFor([&] { return row(rig, 3).mid(18) == QStringLiteral("AB") + QChar(u' ') + QStringLiteral("D"); }))
        << row(rig, 3).toStdString();  // column 20 holds the highlight mark, blank here
    EXPECT_TRUE(rowsWhole(rig));

    // A copy, so it keeps the rows as they were while the core works on the malformed strings.
    const auto before = rig.core().display().rows();
    nox::RadioProperties properties;
    properties.setValue(RadioProperty::DisplayUpdated, true);
    // The length is given because the string begins with a zero byte; built from the bare literal
    // it would be empty. Two bytes are too few for an icon frame, one is too few for a row, and
    // the control string has none.
    properties.setValue(RadioProperty::IconFrame, std::string("\x00\x0F", 2));
    properties.setValue(RadioProperty::DisplayRow1, std::string("\x25", 1));
    properties.setValue(RadioProperty::DisplayControl, std::string());
    rig.core().onPropertiesChange(properties);
    EXPECT_TRUE(rowsWhole(rig));
    EXPECT_EQ(rig.core().display().rows()[1], before[1]) << "a short icon frame changes no cell";
    EXPECT_EQ(rig.core().display().rows()[3], before[3]) << "a line without its attribute is no line";
    // The core takes DisplayUpdated out of the caller's properties once it has handled it, while
    // the icon frame it could not use stays set.
    EXPECT_TRUE(properties.isValueSet(RadioProperty::IconFrame));
    EXPECT_FALSE(properties.isValueSet(RadioProperty::DisplayUpdated));
}

// The receive indicators follow the receiving state: 2 when the squelch works, 3 when
// it is open for monitoring; leaving the state puts both out.
TEST(RadioPanelIndicators, ReceivingLightsTheIndicatorOfTheSquelchState) {
    PanelRig rig;
    CDefaultRadioPanelDialog& panel = rig.panel();
    ASSERT_TRUE(sendPtt(rig, 1, "other"));
    ASSERT_TRUE(waitFor([&] { return panel.Led(panel::SquelchReceiveLed); }));
    EXPECT_FALSE(panel.Led(panel::MonitorReceiveLed));
    EXPECT_FALSE(panel.Led(panel::TransmitLed));
    ASSERT_TRUE(sendPtt(rig, 0, "other"));
    // The first reception has to end before the squelch is switched, so that the second one enters
    // the receiving state anew.
    ASSERT_TRUE(waitFor([&] { return !panel.Led(panel::SquelchReceiveLed); }));

    QTest::mouseClick(rig.item(panel::control::kSquelch), Qt::LeftButton);  // open for monitoring
    // The click takes effect on the connection with a delay. The next notice waits for it,
    // otherwise reception could still begin with the squelch working and light the other
    // indicator.
    ASSERT_TRUE(waitFor([&] { return !rig.connection().isSquelchActivated(); }));
    ASSERT_TRUE(sendPtt(rig, 1, "other"));
    ASSERT_TRUE(waitFor([&] { return panel.Led(panel::MonitorReceiveLed); }));
    EXPECT_FALSE(panel.Led(panel::SquelchReceiveLed));
    keepGrab(grab(panel), QStringLiteral("radio-panel-monitoring"));
}

// Compares exact opaque colours and stops at the first match, so a blend at the edge of a
// character does not count as the colour.
bool hasColour(const QImage& image, const QColor& colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == colour.rgb()) return true;
    return false;
}

/// The display's colours are these, and the grab shows them and not the others.
bool coloured(PanelRig& rig, bool transmitting) {
    const panel::DisplayColours colours = panel::displayColours(false, transmitting);
    const panel::DisplayColours others = panel::displayColours(false, !transmitting);
    // The core's colours are compared first, which spares a grab on each poll until they are
    // right. The grab then proves that the widget was repainted: both expected colours are there
    // and neither of the other set is left.
    if (rig.core().display().colours() != colours) return false;
    const QImage image = grab(*rig.panel().Display());
    return hasColour(image, colours.background) && hasColour(image, colours.unlit) &&
           !hasColour(image, others.background) && !hasColour(image, others.unlit);
}

// The status is the byte the emulated radio reports, and transmitting says whether the red colours
// are expected. The Kenwood case reports 0x00 and still expects red, so the byte does not matter
// for that model.
struct TransmitColourCase {
    const char* name;
    RadioType model;
    std::uint8_t status;
    bool transmitting;
};

class RadioPanelTransmitColours : public testing::TestWithParam<TransmitColourCase> {};

// While this console keys the radio the display turns red only when the radio says it
// transmits: a Motorola by its status frame, a Kenwood always.
TEST_P(RadioPanelTransmitColours, FollowTheRadiosOwnReport) {
    const TransmitColourCase& c = GetParam();
    PanelRig rig(PanelRig::Options{.model = c.model, .gateway = [&](nox::gateway::GatewayConfig& g) {
        g.frontPanel.gmStatus = c.status;
    }});
    QWidget* ptt = rig.item(panel::control::kPtt);
    // A press without a release, so the console keeps keying the radio while the report arrives
    // and the colours are checked. The release comes further down.
    QTest::mousePress(ptt, Qt::LeftButton, {}, ptt->rect().center());
    ASSERT_TRUE(waitFor([&] { return rig.panel().Led(panel::TransmitLed); }));
    // Sent after the transmit indicator is lit, so that the radio's report reaches a panel that is
    // already keying.
    ASSERT_TRUE(rig.emulator().sendFrontPanel());
    EXPECT_TRUE(waitFor([&] { return coloured(rig, c.transmitting); }));
    keepGrab(grab(rig.panel()), QStringLiteral("radio-panel-transmit-%1").arg(QString::fromLatin1(c.name)));
    QTest::mouseRelease(ptt, Qt::LeftButton, {}, ptt->rect().center());
    ASSERT_TRUE(waitFor([&] { return !rig.panel().Led(panel::TransmitLed); }));
    // Whatever the radio reported, letting go of the key must bring the idle colours back.
    EXPECT_TRUE(waitFor([&] { return coloured(rig, false); }));
}

INSTANTIATE_TEST_SUITE_P(Colours, RadioPanelTransmitColours,
                         testing::Values(TransmitColourCase{"MotorolaReports", RadioType::GM380, 0xFF, true},
                                         TransmitColourCase{"MotorolaSilent", RadioType::GM380, 0x00, false},
                                         TransmitColourCase{"Kenwood", RadioType::TK7180, 0x00, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RadioPanelIndicators, ARadioThatIsOffBlinksAndItsKeysAreDisabled) {
    PanelRig rig;
    // Enabled at first, so that finding the key disabled later is a change caused by the radio
    // going off.
    ASSERT_TRUE(rig.item(1047)->isEnabled());
    ASSERT_TRUE(rig.sendRadioAvailable(false));
    ASSERT_TRUE(waitFor([&] { return !rig.panel().Led(panel::PowerLed); }));
    for (const int id : {1047, 1050, panel::control::kPtt, panel::control::kSquelch, panel::control::kAux,
                         panel::control::kKnob}) {
        EXPECT_FALSE(rig.item(id)->isEnabled()) << id;
    }
    // The one control checked here that stays usable while the radio is off.
    EXPECT_TRUE(rig.item(panel::control::kOff)->isEnabled());
    // One look can see just one phase of the blinking, so the flags keep what earlier looks found.
    // If the looks find idle, idle and red, the third ends the wait; a display that stays in one
    // colour lets it time out.
    bool idle = false, red = false;
    EXPECT_TRUE(waitFor([&] {
        idle = idle || rig.core().display().colours() == panel::displayColours(false, false);
        red = red || rig.core().display().colours() == panel::displayColours(false, true);
        return idle && red;
    }));
    keepGrab(grab(rig.panel()), QStringLiteral("radio-panel-off"));
    ASSERT_TRUE(rig.sendRadioAvailable(true));
    ASSERT_TRUE(waitFor([&] { return rig.panel().Led(panel::PowerLed); }));
    EXPECT_TRUE(rig.item(1047)->isEnabled());
}

// The panel in Polish: its captions, and the display's own texts in the language.
TEST(RadioPanelDisplay, SpeaksPolish) {
    // Set before the rig is built, so that the panel is created with Polish captions.
    CNoxModule::SetUiLanguage(1045);
    {
        // The inner scope destroys the panel before the language is switched back, so no live
        // panel sees the change.
        PanelRig rig;
        EXPECT_EQ(qobject_cast<QAbstractButton*>(rig.item(panel::control::kOff))->text(), QStringLiteral("Wł."));
        EXPECT_EQ(qobject_cast<QAbstractButton*>(rig.item(panel::control::kSquelch))->text(), QStringLiteral("Blokada"));
        keepGrab(grab(rig.panel()), QStringLiteral("radio-panel-gm380-pl"));
        ASSERT_TRUE(rig.sendRadioAvailable(false));
        EXPECT_TRUE(waitFor([&] { return row(rig, 0).trimmed() == QStringLiteral("Radiotelefon wyłączony"); }))
            << row(rig, 0).toStdString();
        // The button's caption follows the radio's state: it read "Wł." while the radio was there
        // and changes once it is gone.
        EXPECT_EQ(qobject_cast<QAbstractButton*>(rig.item(panel::control::kOff))->text(), QStringLiteral("Wył."));
        keepGrab(grab(rig.panel()), QStringLiteral("radio-panel-gm380-pl-off"));
    }
    // The language is set through a static call and does not end with the rig, so later tests,
    // which expect English texts, need it put back.
    CNoxModule::SetUiLanguage(1033);
}

}  // namespace
}  // namespace orca::test
