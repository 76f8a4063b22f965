#include "PlatformColours.h"

#include <array>

namespace orca {
namespace {

struct Mapping {
    PlatformColour colour;
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// Captions have no role of their own: the active caption frames a selection, the
// inactive one fills it and shades the menus' icon column, caption text is written
// on it.
constexpr std::array<Mapping, 16> kTable{{
    {PlatformColour::Menu, QPalette::Active, QPalette::Window},
    {PlatformColour::MenuText, QPalette::Active, QPalette::WindowText},
    {PlatformColour::GrayText, QPalette::Disabled, QPalette::WindowText},
    {PlatformColour::Highlight, QPalette::Active, QPalette::Highlight},
    {PlatformColour::HighlightText, QPalette::Active, QPalette::HighlightedText},
    {PlatformColour::ActiveCaption, QPalette::Active, QPalette::Dark},
    {PlatformColour::InactiveCaption, QPalette::Active, QPalette::Highlight},
    {PlatformColour::CaptionText, QPalette::Active, QPalette::HighlightedText},
    {PlatformColour::HotLight, QPalette::Active, QPalette::Link},
    {PlatformColour::Desktop, QPalette::Active, QPalette::Window},
    {PlatformColour::Window, QPalette::Active, QPalette::Base},
    {PlatformColour::WindowText, QPalette::Active, QPalette::Text},
    {PlatformColour::ButtonFace, QPalette::Active, QPalette::Button},
    {PlatformColour::ButtonText, QPalette::Active, QPalette::ButtonText},
    {PlatformColour::ButtonShadow, QPalette::Active, QPalette::Dark},
    {PlatformColour::ButtonHighlight, QPalette::Active, QPalette::Light},
}};

}  // namespace

QColor platformColour(PlatformColour c, const QPalette& palette) {
    for (const Mapping& m : kTable)
        if (m.colour == c) return palette.color(m.group, m.role);
    return {};
}

}  // namespace orca
