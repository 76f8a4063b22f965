#pragma once

#include <QLineEdit>

/// An edit for in-place editing that tells its owner when the operator commits the
/// value (Enter, Tab or leaving the field) or cancels it (Esc, which puts back the
/// text it had when it got the focus). The Enter or Esc that commits or cancels is
/// the edit's own: it neither presses a dialog's default button nor closes it.
class CNoxEdit : public QLineEdit {
    Q_OBJECT
public:
    /// The codes of the notifications, as the owners' tables know them.
    static constexpr int kCommitCode = 1678;
    static constexpr int kCancelCode = 1679;

    explicit CNoxEdit(int controlId = 0, QWidget* parent = nullptr);

    int ControlId() const { return controlId_; }
    bool IsDirty() const { return dirty_; }
    QString SavedText() const { return saved_; }

signals:
    void Committed(int controlId);
    void Cancelled(int controlId);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int controlId_;
    bool dirty_ = false;
    QString saved_;
};
