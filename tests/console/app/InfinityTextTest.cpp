/*
 * Checks the rule by which a number edit shows the infinity sign for 0 and gives way to digits.
 * The table cases pass a text and caret to readInfinityText() and compare the text to show, the
 * selection, the value to store and two flags; other tests cover selections and the formatting of
 * stored values. The last test binds the rule to a QLineEdit and types into it, so that reading,
 * writing back and the store callback run together. As a widget, that edit needs a QApplication to
 * exist.
 */
#include "InfinityText.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

using orca::readInfinityText;

const QString kSign(QChar{orca::kInfinitySign});

// In the cases below, `rewrite` is true exactly where the shown text differs from the typed one.
// `modified` is false only for the sign standing alone.
struct InfinityCase {
    const char* what;
    QString typed;
    int caret;
    QString shown;
    int shownCaret;
    int stored;
    bool rewrite;
    bool modified;
};

class InfinityRuleTest : public ::testing::TestWithParam<InfinityCase> {};

TEST_P(InfinityRuleTest, TypedTextShowsAndStores) {
    const InfinityCase& c = GetParam();
    // The caret is passed as both ends, which is a selection of length zero, so both ends must
    // come back equal.
    const orca::InfinityReading reading = readInfinityText(c.typed, c.caret, c.caret);
    EXPECT_EQ(reading.text, c.shown);
    EXPECT_EQ(reading.selectionStart, c.shownCaret);
    EXPECT_EQ(reading.selectionEnd, c.shownCaret);
    EXPECT_EQ(reading.value, c.stored);
    EXPECT_EQ(reading.rewrite, c.rewrite);
    EXPECT_EQ(reading.modified, c.modified);
}

// The largest value kept is 2147483645; from 2147483646 on, the sign is shown and 0 stored.
// 4294967297 is 2^32 + 1 and would become 1 if cut to 32 bits, so it shows that overflow is
// caught. A sign removed before the caret moves it back by one, and where the sign replaces the
// text the caret goes behind it, to 1.
INSTANTIATE_TEST_SUITE_P(
    Texts, InfinityRuleTest,
    ::testing::Values(
        InfinityCase{"the sign alone is no change", kSign, 1, kSign, 1, 0, false, false},
        InfinityCase{"a digit typed after the sign", kSign + "5", 2, "5", 1, 5, true, true},
        InfinityCase{"a digit typed before the sign", "7" + kSign, 1, "7", 1, 7, true, true},
        InfinityCase{"a plain number stays", "120", 3, "120", 3, 120, false, true},
        InfinityCase{"cleared", "", 0, kSign, 1, 0, true, true},
        InfinityCase{"zero", "0", 1, kSign, 1, 0, true, true},
        InfinityCase{"zeros", "000", 2, kSign, 1, 0, true, true},
        InfinityCase{"leading zero kept", "05", 2, "05", 2, 5, false, true},
        InfinityCase{"largest limit", "2147483645", 10, "2147483645", 10, 2147483645, false, true},
        InfinityCase{"threshold itself", "2147483646", 10, kSign, 1, 0, true, true},
        InfinityCase{"too long for 32 bits", "4294967297", 10, kSign, 1, 0, true, true},
        InfinityCase{"too long for 64 bits", "99999999999999999999999", 23, kSign, 1, 0, true, true},
        InfinityCase{"negative", "-5", 2, kSign, 1, 0, true, true},
        InfinityCase{"no number", "12abc", 5, kSign, 1, 0, true, true}),
    [](const ::testing::TestParamInfo<InfinityCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in a test name, so the blanks
        // become underscores. The descriptions must stay distinct after that.
        std::string name = info.param.what;
        for (char& ch : name) {
            // The cast is needed because isalnum is undefined for a negative char.
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

TEST(InfinityRule, SelectionMovesBackOverTheSignsBeforeIt) {
    // The selection from 2 to 4 covers "23". Dropping the sign at index 1 moves both ends back by
    // one, to 1 and 3.
    const orca::InfinityReading reading = readInfinityText("1" + kSign + "23", 2, 4);
    EXPECT_EQ(reading.text, "123");
    EXPECT_EQ(reading.selectionStart, 1);
    EXPECT_EQ(reading.selectionEnd, 3);
    EXPECT_EQ(reading.value, 123);
}

TEST(InfinityRule, StoredValuesFormat) {
    EXPECT_EQ(orca::formatInfinityValue(0), kSign);
    EXPECT_EQ(orca::formatInfinityValue(-1), kSign);
    // Formatting uses the same threshold as typing, so a stored value at the limit shows as the
    // sign as well.
    EXPECT_EQ(orca::formatInfinityValue(2147483646), kSign);
    EXPECT_EQ(orca::formatInfinityValue(30), "30");
}

// The edit as the operator types into it: the sign shown for 0 gives way to the
// first digit, and clearing the edit brings the sign back.
TEST(InfinityRule, BoundEditFollowsTyping) {
    QLineEdit edit;
    std::vector<std::pair<int, bool>> stored;
    orca::bindInfinityRule(edit, [&](int value, bool modified) { stored.emplace_back(value, modified); });

    // The rule replaces this "0" by the sign, which changes the text a second time, yet the
    // callback is called once.
    edit.setText("0");
    EXPECT_EQ(edit.text(), kSign);
    EXPECT_EQ(edit.cursorPosition(), 1);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.back(), std::make_pair(0, true));

    // The caret stands behind the sign, so the first key makes it "4" and the second "42". That is
    // one store for each key, three in all so far.
    QTest::keyClicks(&edit, "42");
    EXPECT_EQ(edit.text(), "42");
    EXPECT_EQ(edit.cursorPosition(), 2);
    EXPECT_EQ(stored.back(), std::make_pair(42, true));

    // The two deletions store 4 and then 0, which brings the count to five.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), kSign);
    EXPECT_EQ(edit.cursorPosition(), 1);
    EXPECT_EQ(stored.back(), std::make_pair(0, true));

    // Letters are not taken; the sign still gives way to a digit.
    QTest::keyClicks(&edit, "x");
    // The letter leaves the sign in place and stores nothing, so the total below remains 1 + 2 +
    // 2.
    EXPECT_EQ(edit.text(), kSign);

    // Every change is stored once, the rule's own writing back not counted.
    EXPECT_EQ(stored.size(), 5u);
}

}  // namespace
