#include "AnchorLayout.h"

#include "ControlId.h"

#include <algorithm>

CAnchorLayout::CAnchorLayout(QWidget* view) : QLayout(view), m_view(view) {
    setContentsMargins(0, 0, 0, 0);
    setSizeConstraint(SetNoConstraint);
}

CAnchorLayout::~CAnchorLayout() {
    for (QLayoutItem* child : m_children)
        delete child;
}

bool CAnchorLayout::AddControl(int id, Anchor topLeft, Anchor bottomRight) {
    QWidget* control = FindControl(m_view, id);
    if (!control)
        return false;
    m_pending.push_back(FORMCONTROL{id, Edges::of(control->geometry()), topLeft, bottomRight, control});
    return true;
}

void CAnchorLayout::RegisterControls() {
    const int w0 = m_view->width();
    const int h0 = m_view->height();
    for (const FORMCONTROL& control : m_pending) {
        if (!control.widget)
            continue;
        const Edges r = Edges::of(control.widget->geometry());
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
    m_pending.clear();
}

void CAnchorLayout::SetActive(bool active) {
    m_active = active;
    if (active)
        RepositionControls(m_view->width(), m_view->height());
}

void CAnchorLayout::RepositionControls(int width, int height) {
    for (const FORMLAYOUTITEM& item : m_items) {
        if (!item.widget)
            continue;
        Edges e;
        e.left = std::max(width * item.topLeft.x / 100 + item.leftBase, item.recorded.left);
        e.top = std::max(height * item.topLeft.y / 100 + item.topBase, item.recorded.top);
        e.right = std::max(width * item.bottomRight.x / 100 + item.rightBase, item.recorded.right);
        e.bottom = std::max(height * item.bottomRight.y / 100 + item.bottomBase, item.recorded.bottom);
        if (Edges::of(item.widget->geometry()) != e)
            item.widget->setGeometry(e.rect());
    }
}

void CAnchorLayout::addItem(QLayoutItem* item) { m_children.push_back(item); }

QLayoutItem* CAnchorLayout::itemAt(int index) const {
    return index >= 0 && size_t(index) < m_children.size() ? m_children[size_t(index)] : nullptr;
}

QLayoutItem* CAnchorLayout::takeAt(int index) {
    if (index < 0 || size_t(index) >= m_children.size())
        return nullptr;
    QLayoutItem* item = m_children[size_t(index)];
    m_children.erase(m_children.begin() + index);
    return item;
}

int CAnchorLayout::count() const { return int(m_children.size()); }

QSize CAnchorLayout::sizeHint() const { return m_view->size(); }

// A view smaller than its template keeps its controls where the template put them.
QSize CAnchorLayout::minimumSize() const { return {0, 0}; }

void CAnchorLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    if (m_active)
        RepositionControls(rect.width(), rect.height());
}
