// The radio panel sets the display from library threads while the UI thread paints.
#include "MatrixStatic.h"

#include "ConsoleTestSupport.h"
#include "MatrixTestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(MatrixStaticThreads, SettersFromAnotherThreadWhileTheDisplayRepaints) {
    CMatrixStatic display;
    ASSERT_TRUE(orca::test::showAsPanelDisplay(display));

    // The setter runs until the UI thread has painted a number of times alongside it.
    constexpr int kGrabs = 50;
    constexpr int kMaxRounds = 1'000'000;
    std::atomic<bool> done{false};
    std::atomic<int> grabs{0};
    std::jthread setter([&] {
        for (int i = 0; i < kMaxRounds && grabs < kGrabs; ++i) {
            display.SetText(QStringLiteral("ROUND %1 ").arg(i).repeated(12));
            display.SetColors(QColor(i % 256, 0, 0), QColor(0, 255, 0), QColor(0, 0, i % 256));
            // The single setters are public too and must lock on their own.
            display.SetBackgroundColor(QColor(0, i % 256, 0));
            display.SetDotColors(QColor(i % 256, i % 256, 0), QColor(0, i % 256, i % 256));
            display.SetLineAttribute(i % 7, i % 4);
            display.SetLineCount(i % 2 ? 6 : 3);
            display.SetCharsPerLine(22);
        }
        display.SetLineCount(6);
        display.SetColors(QColor(0, 0, 0), QColor(255, 255, 255), QColor(50, 50, 50));
        display.SetText(QStringLiteral("FINAL"));
        done = true;
    });
    while (!done) {
        QCoreApplication::processEvents();
        display.grab();
        ++grabs;
    }
    setter.join();
    QCoreApplication::processEvents();
    EXPECT_GE(grabs, kGrabs);
    EXPECT_EQ(display.GetText(), "FINAL");
    // The last colours reached the picture: the background fills the empty rows.
    const QImage last = orca::test::grab(display);
    EXPECT_EQ(last.pixelColor(CMatrixStatic::kFrameWidth + 1, last.height() - CMatrixStatic::kFrameWidth - 1),
              QColor(0, 0, 0));
}

}  // namespace
