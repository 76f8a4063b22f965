/*
 * Holds a whole number within a range and steps it with two arrow buttons or with the Up and Down
 * keys of a bound line edit. Clicks and filtered key presses both go through Step, which starts
 * from the number in the edit and signals only a real change. SetRange and SetPos clamp without a
 * signal.
 */
#include "UpDownControl.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

CUpDownControl::CUpDownControl(QWidget* parent, bool horizontal)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this)), m_horizontal(horizontal) {
    m_up->setArrowType(horizontal ? Qt::RightArrow : Qt::UpArrow);
    m_down->setArrowType(horizontal ? Qt::LeftArrow : Qt::DownArrow);
    for (QToolButton* b : {m_up, m_down}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
    }
    setFocusPolicy(Qt::NoFocus);
    connect(m_up, &QToolButton::clicked, this, [this] { Step(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { Step(-1); });
}

void CUpDownControl::SetBuddy(QLineEdit* buddy, bool writeText) {
    if (m_buddy)
        m_buddy->removeEventFilter(this);
    m_buddy = buddy;
    m_filtered = buddy;
    m_writeText = writeText;
    if (m_buddy)
        m_buddy->installEventFilter(this);
}

void CUpDownControl::SetRange(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
    SetPos(m_pos);
}

void CUpDownControl::SetPos(int pos) {
    // std::clamp needs its bounds in order, while the range may be given upside down.
    m_pos = std::clamp(pos, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
    if (m_buddy && m_writeText)
        m_buddy->setText(QString::number(m_pos));
}

int CUpDownControl::GetPos() const {
    if (m_buddy) {
        bool ok = false;
        const qlonglong typed = m_buddy->text().trimmed().toLongLong(&ok);
        // With a range of 0 to 100 a typed 250 reads as 100. Empty or non-numeric text falls back
        // to m_pos.
        if (ok)
            return int(std::clamp<qlonglong>(typed, std::min(m_lower, m_upper), std::max(m_lower, m_upper)));
    }
    return m_pos;
}

void CUpDownControl::Step(int steps) {
    // A range given upside down counts the other way, as the arrows show it.
    const int direction = m_upper >= m_lower ? 1 : -1;
    // Starts from what the user typed: with m_pos 5 and 20 in the edit, one step up gives 21.
    const int before = GetPos();
    SetPos(before + steps * direction);
    if (m_pos != before)
        emit positionChanged(m_pos);
}

bool CUpDownControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_filtered && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? 1 : -1);
            // Keeps the handled key from reaching the edit.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CUpDownControl::resizeEvent(QResizeEvent*) {
    if (m_horizontal) {
        m_down->setGeometry(0, 0, width() / 2, height());
        // The second button takes the odd pixel: a width of 17 splits into 8 and 9.
        m_up->setGeometry(width() / 2, 0, width() - width() / 2, height());
    } else {
        m_up->setGeometry(0, 0, width(), height() / 2);
        m_down->setGeometry(0, height() / 2, width(), height() - height() / 2);
    }
}
