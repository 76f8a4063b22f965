// The radio panel's parts that need no link: how a text lands in a display row, the
// display's colour sets, and the PC keys as virtual-key codes.

#include "panel/RadioPanelDisplay.h"
#include "panel/RadioPanelKeys.h"

#include <Qt>

#include <gtest/gtest.h>

namespace orca::panel {
namespace {

// The row before is written first and text second. column, align and clear belong to the second
// write only.
struct WriteCase {
    const char* name;
    QString before;  ///< the row before, padded to 22
    QString text;
    int column;
    Align align;
    bool clear;
    QString after;
};

class RadioPanelRows : public testing::TestWithParam<WriteCase> {};

TEST_P(RadioPanelRows, ATextLandsWhereItsPlacementSays) {
    const WriteCase& c = GetParam();
    CRadioPanelDisplay display;
    // Uses clear, so that the row holds just the starting text whatever a new display contains.
    display.write(c.before, 2, 0, Align::Left, false, true);
    display.write(c.text, 2, c.column, c.align, false, c.clear);
    const QString row = display.rows()[2];
    EXPECT_EQ(row.size(), kDisplayColumns);
    // leftJustified pads a shorter text but does not cut a longer one, so an expected text over 22
    // characters could never match.
    EXPECT_EQ(row, c.after.leftJustified(kDisplayColumns, u' ')) << row.toStdString();
}

// Each result follows from the 22 columns. From column 18 only 4 characters fit. END on the right
// starts at 22 - 3 = 19. ABCD is centred at (22 - 4) / 2 = 9, and ABC also at 9, since 9.5 is
// rounded down and the spare blank falls on the right. CentredEven passes no clear, yet the old
// digits must go: centring replaces the whole row.
INSTANTIATE_TEST_SUITE_P(
    Display, RadioPanelRows,
    testing::Values(
        WriteCase{"LeftFromAColumn", "", "ABC", 3, Align::Left, true, "   ABC"},
        WriteCase{"LeftKeepsWhatFits", "", "ABCDEFGHIJ", 18, Align::Left, true, "                  ABCD"},
        WriteCase{"OverlongFromColumnZero", "", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0, Align::Left, true,
                  "ABCDEFGHIJKLMNOPQRSTUV"},
        WriteCase{"InPlaceKeepsTheRest", "0123456789", "ab", 2, Align::Left, false, "01ab456789"},
        WriteCase{"ClearedFirst", "0123456789", "ab", 2, Align::Left, true, "  ab"},
        WriteCase{"Right", "", "END", 0, Align::Right, true, "                   END"},
        WriteCase{"CentredEven", "0123456789", "ABCD", 0, Align::Centre, false, "         ABCD"},
        WriteCase{"CentredOdd", "", "ABC", 0, Align::Centre, false, "         ABC"},
        WriteCase{"CentredOverlong", "", "Dispatcher North Depot 7", 0, Align::Centre, false,
                  "Dispatcher North Depot"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RadioPanelRows, RowsBeyondTheDisplayAreIgnored) {
    CRadioPanelDisplay display;
    // A copy, not a reference, since comparing the display with itself would prove nothing. The
    // two rows tried lie just past either end.
    const auto before = display.rows();
    display.write(QStringLiteral("X"), 6, 0, Align::Left, false, true);
    display.write(QStringLiteral("X"), -1, 0, Align::Left, false, true);
    EXPECT_EQ(display.rows(), before);
}

TEST(RadioPanelColours, EachStateHasItsSet) {
    EXPECT_EQ(displayColours(false, false),
              (DisplayColours{QColor(0, 0, 104), QColor(176, 176, 255), QColor(0, 0, 144)}));
    EXPECT_EQ(displayColours(true, false),
              (DisplayColours{QColor(0, 83, 0), QColor(176, 255, 176), QColor(0, 115, 0)}));
    EXPECT_EQ(displayColours(false, true),
              (DisplayColours{QColor(104, 0, 0), QColor(255, 176, 176), QColor(144, 0, 0)}));
    // When both flags are set, the second one wins.
    EXPECT_EQ(displayColours(true, true), displayColours(false, true));
}

TEST(RadioPanelColours, OnlyAChangedPairIsHandedOn) {
    CRadioPanelDisplay display;
    display.colour(true, false);
    EXPECT_TRUE(display.colouredReceiving());
    EXPECT_EQ(display.colours(), displayColours(true, false));
    display.colour(false, true);
    EXPECT_EQ(display.colours(), displayColours(false, true));
}

// The keypad flag is needed because Qt gives the same key value for both places: Key_5 is 53 on
// the main row but 101 on the number pad.
struct KeyCase {
    int qtKey;
    bool keypad;
    int virtualKey;
};

TEST(RadioPanelPcKeys, QtKeysMapToTheVirtualKeysTheSettingsStore) {
    // Some keys share a code on purpose: plus and equals on the main row are both 187, and Return
    // and the pad's Enter are both 13. Insert keeps 45 even with the keypad flag. A key without a
    // mapping gives 0.
    const KeyCase cases[] = {
        {Qt::Key_Q, false, 81},         {Qt::Key_5, false, 53},         {Qt::Key_5, true, 101},
        {Qt::Key_0, true, 96},          {Qt::Key_Asterisk, true, 106},  {Qt::Key_Plus, true, 107},
        {Qt::Key_Minus, true, 109},     {Qt::Key_Period, true, 110},    {Qt::Key_Slash, true, 111},
        {Qt::Key_Plus, false, 187},     {Qt::Key_Equal, false, 187},    {Qt::Key_Comma, false, 188},
        {Qt::Key_Minus, false, 189},    {Qt::Key_Period, false, 190},   {Qt::Key_Slash, false, 191},
        {Qt::Key_QuoteLeft, false, 192}, {Qt::Key_BracketLeft, false, 219}, {Qt::Key_BracketRight, false, 221},
        {Qt::Key_Semicolon, false, 186}, {Qt::Key_Apostrophe, false, 222}, {Qt::Key_F1, false, 112},
        {Qt::Key_F12, false, 123},      {Qt::Key_Space, false, 32},     {Qt::Key_Tab, false, 9},
        {Qt::Key_Return, false, 13},    {Qt::Key_Enter, true, 13},      {Qt::Key_Insert, true, 45},
        {Qt::Key_PageDown, false, 34},  {Qt::Key_VolumeUp, false, 175}, {Qt::Key_Backspace, false, 8},
        {Qt::Key_Launch0, false, 0},
    };
    for (const KeyCase& c : cases) {
        // The Qt key is printed in hex on failure, as the table has no names to tell the cases
        // apart.
        EXPECT_EQ(virtualKeyOf(c.qtKey, c.keypad), c.virtualKey) << std::hex << c.qtKey << (c.keypad ? " keypad" : "");
    }
}

TEST(RadioPanelPcKeys, EveryRadioKeyHasOneCodeAndTheKeysActAsTheTableSays) {
    // The results are optionals read without a check, so the codes used here and below must stay
    // in the table.
    EXPECT_EQ(pcKey(81)->action, KeyAction::HoldSlot);
    EXPECT_EQ(pcKey(81)->value, 0);
    EXPECT_EQ(pcKey(221)->value, 9);
    // 105 is the number pad's 9, nine above the pad's 0 at 96.
    EXPECT_EQ(pcKey(105)->action, KeyAction::ClickKey);
    EXPECT_EQ(pcKey(105)->value, 41);
    EXPECT_EQ(pcKey(9)->action, KeyAction::Aux);
    EXPECT_EQ(pcKey(192)->action, KeyAction::Power);
    EXPECT_FALSE(pcKey(32).has_value()) << "Space is PTT, outside the table";
    EXPECT_FALSE(pcKey(116).has_value()) << "F5 goes to the frame";
    // Starting j at i + 1 compares each pair once and no code with itself. Two slots with the same
    // code could not be told apart by a key press.
    for (std::size_t i = 0; i < kSlotKeyCodes.size(); ++i)
        for (std::size_t j = i + 1; j < kSlotKeyCodes.size(); ++j) EXPECT_NE(kSlotKeyCodes[i], kSlotKeyCodes[j]);
}

}  // namespace
}  // namespace orca::panel
