#pragma once

#include <QProxyStyle>

class QMenu;

/// Measures and draws the console's popup menu items. One instance serves every
/// popup; each popup says how through properties CNoxMenu sets on it.
class NoxMenuStyle : public QProxyStyle {
    Q_OBJECT
public:
    /// The shared instance, owned by the application.
    static NoxMenuStyle* instance();

    // Properties of a popup that this style reads.
    static constexpr const char* kFlagsProperty = "noxMenuFlags";
    static constexpr const char* kHasIconsProperty = "noxMenuHasIcons";
    static constexpr const char* kLastHeightProperty = "noxMenuLastItemHeight";

    /// Added to every measured item but separators, as the old platform added its
    /// check-mark width to owner-drawn items; without it an accelerator sits 4 pixels
    /// after the widest text.
    static constexpr int kPlatformCheckWidth = 12;

    /// The height of a menu bar in the menus' font: the items' least height.
    static int MenuBarHeight(const QFont& font);

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;

private:
    NoxMenuStyle();
};
