/*
 * Hands the left button's presses and releases to the panel once the base class has updated the
 * button's own pressed look.
 */
#include "panel/RadioPanelButton.h"

#include "DefaultRadioPanelDialog.h"

#include <QMouseEvent>

CRadioPanelButton::CRadioPanelButton(CDefaultRadioPanelDialog* panel, QWidget* parent)
    : QToolButton(parent), panel_(panel) {}

void CRadioPanelButton::mousePressEvent(QMouseEvent* event) {
    QToolButton::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        // mapTo requires the panel to be an ancestor of this button.
        panel_->onLeftPress(mapTo(panel_, event->position().toPoint()));
    }
}

void CRadioPanelButton::mouseReleaseEvent(QMouseEvent* event) {
    QToolButton::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) {
        panel_->onLeftRelease();
    }
}

void CRadioPanelButton::nextCheckState() {
    // Skipping the base call leaves the check unchanged by a click.
    if (!checkedByPanelOnly_) {
        QToolButton::nextCheckState();
    }
}
