#include "ColourContrast.h"

#include <gtest/gtest.h>

namespace {

TEST(ColourContrast, RatiosOfKnownPairs) {
    struct Row {
        QColor a, b;
        double ratio;
    };
    const Row rows[] = {
        {Qt::black, Qt::white, 21.0},
        {Qt::white, Qt::white, 1.0},
        {Qt::white, QColor(0x9f, 0x9f, 0x9f), 2.65},
        {QColor(0x9f, 0x9f, 0x9f), Qt::white, 2.65},  // either order
        {Qt::red, Qt::white, 4.0},
    };
    for (const Row& r : rows) EXPECT_NEAR(orca::contrastRatio(r.a, r.b), r.ratio, 0.01) << r.a.name().toStdString();
}

TEST(ColourContrast, MovesOnlyAsFarAsNeeded) {
    // Already readable: unchanged.
    EXPECT_EQ(orca::withContrast(Qt::black, Qt::white, 4.5), QColor(Qt::black));
    // A blue too light for white text darkens, keeping its hue, just past the ratio.
    const QColor blue(0x30, 0x8c, 0xc6);
    const QColor darker = orca::withContrast(blue, Qt::white, 7.0);
    EXPECT_GE(orca::contrastRatio(darker, Qt::white), 7.0);
    EXPECT_LT(orca::contrastRatio(darker, Qt::white), 7.3);
    EXPECT_LT(darker.lightness(), blue.lightness());
    EXPECT_NEAR(darker.hslHue(), blue.hslHue(), 3);
    // Red on a dark background lightens and stays red.
    const QColor red = orca::withContrast(Qt::red, darker, 4.5);
    EXPECT_GE(orca::contrastRatio(red, darker), 4.5);
    EXPECT_EQ(red.red(), 255);
    EXPECT_GT(red.red(), red.green() + 40);
    // A ratio beyond reach gives the far end.
    EXPECT_EQ(orca::withContrast(QColor(128, 128, 128), QColor(128, 128, 128), 30.0), QColor(Qt::black));
}

}  // namespace
