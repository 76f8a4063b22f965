#pragma once
// Placement of a form view's controls by anchors: each corner of a control
// follows a percentage of the view's growth, and no control ever leaves or
// shrinks below its template rectangle. Qt's own layouts place by size hints
// and stretch factors, which cannot give this arithmetic.

#include "PlacementLayout.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <vector>

/// A corner's share of the view's growth, in percent of width and height.
struct Anchor {
    int x = 0;
    int y = 0;
    friend bool operator==(const Anchor&, const Anchor&) = default;
};

inline constexpr Anchor ANCHOR_NONE{-1, -1};
inline constexpr Anchor ANCHOR_TOP_LEFT{0, 0};
inline constexpr Anchor ANCHOR_TOP_CENTER{50, 0};
inline constexpr Anchor ANCHOR_TOP_RIGHT{100, 0};
inline constexpr Anchor ANCHOR_MIDDLE_LEFT{0, 50};
inline constexpr Anchor ANCHOR_CENTER{50, 50};
inline constexpr Anchor ANCHOR_MIDDLE_RIGHT{100, 50};
inline constexpr Anchor ANCHOR_BOTTOM_LEFT{0, 100};
inline constexpr Anchor ANCHOR_BOTTOM_CENTER{50, 100};
inline constexpr Anchor ANCHOR_BOTTOM_RIGHT{100, 100};

/// Edges with right and bottom exclusive, as the arithmetic uses them.
struct Edges {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    static Edges of(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
    QRect rect() const { return {left, top, right - left, bottom - top}; }
    friend bool operator==(const Edges&, const Edges&) = default;
};

/// One control as AddControl records it.
struct FORMCONTROL {
    int id = 0;
    Edges rect;  ///< in the view's client coordinates when recorded
    Anchor topLeft;
    Anchor bottomRight;
    QPointer<QWidget> widget;
};

/// One control as the layout places it.
struct FORMLAYOUTITEM {
    QPointer<QWidget> widget;
    Anchor topLeft;
    Anchor bottomRight;
    int leftBase = 0;
    int topBase = 0;
    int rightBase = 0;
    int bottomBase = 0;
    Edges recorded;  ///< the clamp: never left of, above, narrower or lower than this
};

class CAnchorLayout : public CPlacementLayout {
public:
    /// Installs itself as `view`'s layout.
    explicit CAnchorLayout(QWidget* view);

    /// Records the view's child `id`; false (nothing recorded) when there is none.
    /// ANCHOR_NONE as the bottom-right anchor moves the control without sizing it.
    bool AddControl(int id, Anchor topLeft, Anchor bottomRight);
    /// Turns the recorded controls into layout items against the current size.
    void RegisterControls();
    /// The layout runs only once the view says it is ready (its initial update).
    void SetActive(bool active);
    bool IsActive() const { return m_active; }
    /// Places every item for a client area of this size.
    void RepositionControls(int width, int height);

    const std::vector<FORMLAYOUTITEM>& Items() const { return m_items; }

protected:
    void Place(int width, int height) override;

private:
    std::vector<FORMCONTROL> m_pending;
    std::vector<FORMLAYOUTITEM> m_items;
    bool m_active = false;
};
