// One repaint of a full list viewport must cost the same over ten items and
// over ten thousand: only the visible items are drawn. And the markup layout
// of one server line, which every repaint of a server-list item runs.
#include "HTMLListCtrl.h"
#include "MarkupText.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QStyleFactory>

namespace {

// The same line serves all three benchmarks, so the cost of drawing it and of measuring it can be
// set against the repaint of a list.
const QString kServerLine = QStringLiteral("<b>Depot north</b><br>dispatcher@192.168.10.21:5556 (SSL)</font>");

// Filling and scrolling are done before the timed loop. The list is scrolled to its middle, item 5
// of 10 or item 5000 of 10000, so the large list has items hidden on both sides. repaint() paints
// at once; update() would only ask for a later paint, and the loop would measure nothing.
void BM_ListRepaint(benchmark::State& state) {
    CHTMLListCtrl list;
    list.resize(300, 400);
    for (int i = 0; i < state.range(0); ++i)
        list.InsertItem(kServerLine, 0, CHTMLListCtrl::KindMarkup);
    list.show();
    QApplication::processEvents();
    list.EnsureVisible(int(state.range(0)) / 2);
    QApplication::processEvents();
    for (auto _ : state)
        list.viewport()->repaint();
    state.counters["items"] = double(state.range(0));
}
BENCHMARK(BM_ListRepaint)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Draws into an image, which leaves the cost of the widget and the window out of the figure.
void BM_RenderServerLine(benchmark::State& state) {
    QImage image(300, 40, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    painter.setFont(font);
    QRect area(5, 5, 290, 30);
    for (auto _ : state)
        benchmark::DoNotOptimize(RenderMarkupText(painter, kServerLine, &area, MarkupWordBreak));
}
BENCHMARK(BM_RenderServerLine)->Unit(benchmark::kMicrosecond);

// Only measures, at the same font size and width of 290 as the drawing benchmark.
void BM_MeasureServerLine(benchmark::State& state) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            LayoutMarkupText(font, kServerLine, 290, MarkupWordBreak | MarkupCalcRect, Qt::black).lastLineY);
}
BENCHMARK(BM_MeasureServerLine)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // The platform is chosen when QApplication is constructed, so it has to be set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A fixed style and font keep the figures from depending on the desktop's settings.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(8);
    QApplication::setFont(font);
    benchmark::Initialize(&argc, argv);
    // Initialize takes out the options it knows; anything left over is a mistyped option and ends
    // the run with an error.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
