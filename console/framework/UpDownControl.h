#pragma once
// An arrow pair that steps the whole number in its buddy edit, as a template's
// up-down control does: Qt's spin box is one widget, while a template keeps the
// edit and the arrows as two controls with IDs of their own.

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

class QToolButton;

class CUpDownControl : public QWidget {
    Q_OBJECT
public:
    explicit CUpDownControl(QWidget* parent = nullptr, bool horizontal = false);

    /// Binds the edit the arrows step; with `writeText` each step writes the number there.
    void SetBuddy(QLineEdit* buddy, bool writeText);
    QLineEdit* Buddy() const { return m_buddy; }
    void SetRange(int lower, int upper);
    int Lower() const { return m_lower; }
    int Upper() const { return m_upper; }
    void SetPos(int pos);
    /// The position; taken from the buddy's text first when it holds a number.
    int GetPos() const;
    /// Moves by whole steps (positive up), clamped to the range.
    void Step(int steps);

signals:
    void positionChanged(int pos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* m_up;
    QToolButton* m_down;
    QPointer<QLineEdit> m_buddy;
    // Compared only, never followed: a buddy going away still passes the filter.
    const QObject* m_filtered = nullptr;
    bool m_writeText = false;
    bool m_horizontal = false;
    int m_lower = 0;
    int m_upper = 100;
    int m_pos = 0;
};
