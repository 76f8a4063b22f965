/*
 * Records where controls sit relative to the owner's client area and recomputes their geometry
 * when its size changes. AddItem stores two distances per axis whose meaning depends on the mode,
 * and OnSize, reached through the base's Place, decodes them by the same mode, so the switches in
 * both must change together.
 */
#include "ResizeTemplate.h"

#include "ControlId.h"

CResizeTemplate::CResizeTemplate(QWidget* owner) : CPlacementLayout(owner) {}

// Call it while owner and control still have their template geometry, since the distances are
// taken from the current sizes.
bool CResizeTemplate::AddItem(int id, int horizontal, int vertical) {
    QWidget* control = FindControl(owner(), id);
    if (!control)
        return false;
    const QRect c = owner()->rect();
    const QRect r = control->geometry();
    // Right and bottom edges exclusive, as the recorded distances use them.
    const int cRight = c.left() + c.width();
    const int cBottom = c.top() + c.height();
    const int rRight = r.left() + r.width();
    const int rBottom = r.top() + r.height();
    Item item{control, horizontal, vertical};
    // In a client 200 wide, a control at 20 with width 100 stores 20 and 80 for Stretch, or 100
    // and 180 for Move. At 300 wide OnSize then gives Stretch a width of 200 and Move an x of 120.
    switch (horizontal) {
    case Keep: item.a = r.left(); item.b = r.width(); break;
    case Stretch: item.a = r.left(); item.b = cRight - rRight; break;
    case Move: item.a = r.width(); item.b = cRight - r.left(); break;
    default: item.a = item.b = 0; break;
    }
    switch (vertical) {
    case Keep: item.c = r.top(); item.d = r.height(); break;
    case Stretch: item.c = r.top(); item.d = cBottom - rBottom; break;
    case Move: item.c = r.height(); item.d = cBottom - r.top(); break;
    default: item.c = item.d = 0; break;
    }
    m_items.push_back(item);
    return true;
}

void CResizeTemplate::OnSize(int cx, int cy) {
    if (m_modalFrame || (owner()->windowState() & Qt::WindowMinimized))
        return;
    for (const Item& item : m_items) {
        // The QPointer turns null when the control is deleted, so its record is skipped.
        if (!item.widget)
            continue;
        int x = 0, width = 0, y = 0, height = 0;
        switch (item.horizontal) {
        case Keep: x = item.a; width = item.b; break;
        case Stretch: x = item.a; width = cx - item.b - item.a; break;
        case Move: x = cx - item.b; width = item.a; break;
        default: x = 0; width = cx; break;
        }
        switch (item.vertical) {
        case Keep: y = item.c; height = item.d; break;
        case Stretch: y = item.c; height = cy - item.d - item.c; break;
        case Move: y = cy - item.d; height = item.c; break;
        default: y = 0; height = cy; break;
        }
        item.widget->setGeometry(x, y, width, height);
    }
}

bool CResizeTemplate::GetMinTrackSize(QSize& size) const {
    // On false the caller's size is left untouched.
    if (!m_enabled || m_minTrack.width() < 1 || m_minTrack.height() < 1)
        return false;
    size = m_minTrack;
    return true;
}
