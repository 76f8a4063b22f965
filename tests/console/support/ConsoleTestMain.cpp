// The main of every console test binary: one QApplication on the offscreen platform,
// Fusion, and DejaVu Sans 8 pt, checked, so that measured sizes and grabbed pixels
// do not depend on the machine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QStyleFactory>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    // CTest sets the platform; listing the tests at build time and running a binary by
    // hand get the same one.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Scan GStreamer plugins in-process: a sanitizer build's plugins cannot load into
    // the uninstrumented plugin scanner (console tests that log in build graphs).
    setenv("GST_REGISTRY_FORK", "no", 0);
    testing::InitGoogleMock(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QFont font(QStringLiteral("DejaVu Sans"), 8);
    QApplication::setFont(font);
    const QFontInfo resolved(QApplication::font());
    if (resolved.family() != QStringLiteral("DejaVu Sans") || resolved.pointSize() != 8) {
        std::fprintf(stderr, "console tests need DejaVu Sans 8 pt (fonts-dejavu-core); got %s %d pt\n",
                     qPrintable(resolved.family()), resolved.pointSize());
        return 1;
    }
    return RUN_ALL_TESTS();
}
