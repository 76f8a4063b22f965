/*
 * Keeps the item list that QLayout's interface needs and forwards each new size to the subclass's
 * Place, which does the positioning; the held items get no geometry here.
 */
#include "PlacementLayout.h"

#include <QWidget>

CPlacementLayout::CPlacementLayout(QWidget* owner) : QLayout(owner), m_owner(owner) {
    setContentsMargins(0, 0, 0, 0);
    setSizeConstraint(SetNoConstraint);
}

CPlacementLayout::~CPlacementLayout() {
    // The layout owns the items it was handed; deleting a widget's item leaves the widget alone.
    for (QLayoutItem* child : m_children)
        delete child;
}

void CPlacementLayout::addItem(QLayoutItem* item) { m_children.push_back(item); }

QLayoutItem* CPlacementLayout::itemAt(int index) const {
    return index >= 0 && size_t(index) < m_children.size() ? m_children[size_t(index)] : nullptr;
}

QLayoutItem* CPlacementLayout::takeAt(int index) {
    // Callers empty a layout by taking items until they get nullptr; a taken item belongs to the
    // caller.
    if (index < 0 || size_t(index) >= m_children.size())
        return nullptr;
    QLayoutItem* item = m_children[size_t(index)];
    m_children.erase(m_children.begin() + index);
    return item;
}

int CPlacementLayout::count() const { return int(m_children.size()); }

QSize CPlacementLayout::sizeHint() const { return m_owner->size(); }

QSize CPlacementLayout::minimumSize() const { return {0, 0}; }

void CPlacementLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    Place(rect.width(), rect.height());
}
