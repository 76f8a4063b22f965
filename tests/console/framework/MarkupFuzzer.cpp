// libFuzzer target of the markup tokenizer and layout, which read server names
// from the settings file inside the server list's lines.
//
// Input: byte 0 the flags (low three bits), bytes 1-2 the area width (little
// endian, signed), the rest the markup as UTF-8.
#include "MarkupText.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "markup_fuzzer";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    const unsigned flags = data[0] & (MarkupSingleLine | MarkupWordBreak | MarkupCalcRect);
    const int width = std::int16_t(data[1] | (data[2] << 8));
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 3), qsizetype(size - 3));

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    const MarkupLayout laid = LayoutMarkupText(font, text, width, flags, Qt::black);
    for (const MarkupRun& run : laid.runs) {
        // Pieces lie inside the lines the layout reports and never left of the area.
        if (run.x < 0 || run.y < 0 || run.y > laid.lastLineY || run.x + run.width > laid.widestX || run.text.isEmpty())
            std::abort();
    }
    if ((flags & MarkupSingleLine) && laid.lastLineY != 0)
        std::abort();

    QImage image(64, 32, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setFont(font);
    QRect area(2, 2, width, 20);
    if (RenderMarkupText(painter, text, &area, flags) != laid.lastLineY)
        std::abort();
    return 0;
}
