/*
 * Computes contrast from relative luminance and searches for the smallest blend towards black or
 * white that reaches a wanted ratio. The search halves the blend range first, then corrects for
 * rounding to whole channel values.
 */
#include "ColourContrast.h"

#include <algorithm>
#include <cmath>

namespace orca {
namespace {

// Undoes the sRGB transfer curve, since luminance is a weighted sum of linear light.
double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c) {
    const QColor rgb = c.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

QColor mix(const QColor& from, const QColor& to, double t) {
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    const auto channel = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()));
}

}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of arguments does not matter. White on black
    // gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor withContrast(const QColor& colour, const QColor& against, double ratio) {
    if (contrastRatio(colour, against) >= ratio) return colour.toRgb();
    const QColor target = contrastRatio(Qt::black, against) >= contrastRatio(Qt::white, against)
                              ? QColor(Qt::black)
                              : QColor(Qt::white);
    // The least step towards the target that is enough: contrast grows with it.
    double low = 0;
    double high = 1;
    // Sixteen halvings narrow the range to 1/65536, far finer than one channel step. `high` only
    // ever takes a blend that met the ratio, or stays at 1.
    for (int i = 0; i < 16; ++i) {
        const double t = (low + high) / 2;
        (contrastRatio(mix(colour, target, t), against) >= ratio ? high : low) = t;
    }
    // Whole channel values may fall just short of what the exact mix reached.
    QColor moved = mix(colour, target, high);
    // Stops at a full blend even when the ratio is out of reach, so the result is then plain black
    // or white.
    for (double t = high; contrastRatio(moved, against) < ratio && t < 1;) {
        t = std::min(1.0, t + 1.0 / 255);
        moved = mix(colour, target, t);
    }
    return moved;
}

}  // namespace orca
