/*
 * Places a view's controls by adding a fixed offset to a percentage of the view's size. AddControl
 * collects controls, RegisterControls turns them into items with offsets taken at the current
 * size, and RepositionControls computes the edges from those. Place does nothing until
 * SetActive(true), which also places the items registered so far.
 */
#include "AnchorLayout.h"

#include "ControlId.h"

#include <algorithm>

CAnchorLayout::CAnchorLayout(QWidget* view) : CPlacementLayout(view) {}

bool CAnchorLayout::AddControl(int id, Anchor topLeft, Anchor bottomRight) {
    QWidget* control = FindControl(owner(), id);
    if (!control)
        return false;
    m_pending.push_back(FORMCONTROL{id, Edges::of(control->geometry()), topLeft, bottomRight, control});
    return true;
}

void CAnchorLayout::RegisterControls() {
    const int w0 = owner()->width();
    const int h0 = owner()->height();
    for (const FORMCONTROL& control : m_pending) {
        if (!control.widget)
            continue;
        const Edges r = Edges::of(control.widget->geometry());
        // With one anchor for both corners the offsets differ by the control's size, so it moves
        // without being resized.
        const Anchor bottomRight = control.bottomRight == ANCHOR_NONE ? control.topLeft : control.bottomRight;
        FORMLAYOUTITEM item;
        item.widget = control.widget;
        item.topLeft = control.topLeft;
        item.bottomRight = bottomRight;
        // Each product is truncated on its own, as the layout computes it again.
        item.leftBase = r.left - w0 * control.topLeft.x / 100;
        item.topBase = r.top - h0 * control.topLeft.y / 100;
        item.rightBase = r.right - w0 * bottomRight.x / 100;
        item.bottomBase = r.bottom - h0 * bottomRight.y / 100;
        item.recorded = control.rect;
        m_items.push_back(item);
    }
    // Emptied so that a second call does not add the same controls again.
    m_pending.clear();
}

void CAnchorLayout::SetActive(bool active) {
    m_active = active;
    if (active)
        RepositionControls(owner()->width(), owner()->height());
}

void CAnchorLayout::RepositionControls(int width, int height) {
    for (const FORMLAYOUTITEM& item : m_items) {
        if (!item.widget)
            continue;
        Edges e;
        // A right edge at 180 in a view 200 wide, anchored at 50, has base 80. At width 300 it
        // lands on 230; at width 100 the sum is 130 and the recorded 180 wins.
        e.left = std::max(width * item.topLeft.x / 100 + item.leftBase, item.recorded.left);
        e.top = std::max(height * item.topLeft.y / 100 + item.topBase, item.recorded.top);
        e.right = std::max(width * item.bottomRight.x / 100 + item.rightBase, item.recorded.right);
        e.bottom = std::max(height * item.bottomRight.y / 100 + item.bottomBase, item.recorded.bottom);
        if (Edges::of(item.widget->geometry()) != e)
            item.widget->setGeometry(e.rect());
    }
}

void CAnchorLayout::Place(int width, int height) {
    if (m_active)
        RepositionControls(width, height);
}
