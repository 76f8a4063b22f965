#pragma once

#include <QColor>
#include <QPalette>

namespace orca {

/// The system colours the console's controls draw with, named as their owners name
/// them, and the palette role each one takes here.
enum class PlatformColour {
    Menu,             ///< menu background
    MenuText,
    GrayText,         ///< text of a disabled item
    Highlight,
    HighlightText,
    ActiveCaption,
    InactiveCaption,
    CaptionText,
    HotLight,         ///< hot-tracked (hovered) link text
    Desktop,
    Window,
    WindowText,
    ButtonFace,
    ButtonText,
    ButtonShadow,
    ButtonHighlight,
};

/// The colour of `c` in `palette`.
QColor platformColour(PlatformColour c, const QPalette& palette);

}  // namespace orca
