/*
 * Moves a dialog once, using the width and height it has at the call, so a later resize leaves it
 * off centre.
 */
#include "CentreOnOwner.h"

#include <QScreen>
#include <QWidget>

namespace orca {

void centreOnOwner(QWidget& dialog) {
    QWidget* owner = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
    QRect area;
    if (owner && owner != &dialog)
        area = owner->frameGeometry();
    else if (QScreen* screen = dialog.screen())
        area = screen->availableGeometry();
    else
        return;
    dialog.move(area.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
}

}  // namespace orca
