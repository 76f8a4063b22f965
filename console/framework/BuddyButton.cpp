/*
 * Attaches a button to a host by adding a helper object as the host's child. The helper widens the
 * host's contents margin by the button's width, then filters the host's events to keep the button
 * in that strip. The attach functions check everything before creating the helper, so a refused
 * call changes nothing.
 */
#include "BuddyButton.h"

#include "ControlId.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

// Keeps the button on the host's strip; lives as the host's child, so it goes with it.
class BuddyStrip : public QObject {
public:
    // The width is taken once, before the button is moved, so later geometry changes do not alter
    // the strip.
    BuddyStrip(QWidget* host, QAbstractButton* button, int side)
        : QObject(host), host_(host), button_(button), width_(button->width()), side_(side) {
        setObjectName(QStringLiteral("BuddyButtonData"));
        QMargins m = host->contentsMargins();
        if (side == kBuddyLeft) m.setLeft(m.left() + width_);
        else m.setRight(m.right() + width_);
        host->setContentsMargins(m);
        button->setParent(host);
        button->show();
        host->installEventFilter(this);
        Place();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == host_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            Place();
        // The event is only observed; the host must still handle it.
        return false;
    }

private:
    // The strip just outside the host's contents, inside the host.
    void Place() {
        // The button can be deleted before its host.
        if (!button_) return;
        const QRect c = host_->contentsRect();
        // QRect's right() is the last column inside: contents 80 wide from 0 end at 79, so the
        // strip starts at 80.
        const int x = side_ == kBuddyLeft ? c.left() - width_ : c.right() + 1;
        button_->setGeometry(x, c.top(), width_, c.height());
    }

    QWidget* host_;
    QPointer<QAbstractButton> button_;
    int width_;
    int side_;
};

}  // namespace

BuddyError AttachBuddyButton(QWidget* host, QAbstractButton* button, int side) {
    if (side != kBuddyLeft && side != kBuddyRight) return BuddyError::InvalidData;
    if (!host || !button || host == button) return BuddyError::InvalidWindow;
    // The helper's object name marks a host as taken.
    if (host->findChild<QObject*>(QStringLiteral("BuddyButtonData"), Qt::FindDirectChildrenOnly))
        return BuddyError::AlreadyAttached;
    new BuddyStrip(host, button, side);
    return BuddyError::None;
}

BuddyError AttachBuddyButtonById(QWidget* dialog, int hostId, int buttonId, int side) {
    if (side != kBuddyLeft && side != kBuddyRight) return BuddyError::InvalidData;
    // A control that is not a button casts to null and is reported as InvalidWindow.
    return AttachBuddyButton(FindControl(dialog, hostId),
                             qobject_cast<QAbstractButton*>(FindControl(dialog, buttonId)), side);
}
