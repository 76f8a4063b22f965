#pragma once
// Contrast between two colours as readers need it (relative luminance of sRGB), and
// colours moved just far enough to be read on a given background.

#include <QColor>

namespace orca {

/// Contrast ratio of two colours, 1 (none) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);

/// `colour` moved towards black or white, whichever stands out more from `against`,
/// until the two reach `ratio`; `colour` itself when it already does.
QColor withContrast(const QColor& colour, const QColor& against, double ratio);

}  // namespace orca
