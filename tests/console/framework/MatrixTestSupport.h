#pragma once

#include "MatrixStatic.h"

#include <QTest>

namespace orca::test {

/// Sizes a display as the radio panel sizes its own (preset 2, 22 columns) with
/// `lines` lines, and shows it offscreen.
inline bool showAsPanelDisplay(CMatrixStatic& display, int lines = 6) {
    display.SetSize(CMatrixStatic::kPresetSmall);
    display.FitToColumns(22);
    display.FitToLines(lines);
    display.show();
    return QTest::qWaitForWindowExposed(&display);
}

}  // namespace orca::test
