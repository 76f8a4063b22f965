#pragma once
// A radio panel's key: a tool button that, after its own handling, passes every
// left-button press and release on to its panel as the panel's own, at the point in
// the panel's coordinates, so that holding a key works as holding it on the panel.

#include <QToolButton>

class CDefaultRadioPanelDialog;

class CRadioPanelButton : public QToolButton {
    Q_OBJECT
public:
    explicit CRadioPanelButton(CDefaultRadioPanelDialog* panel, QWidget* parent);

    /// A button whose check only the panel sets (PTT shows the commanded state).
    void SetCheckedByPanelOnly(bool only) { checkedByPanelOnly_ = only; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void nextCheckState() override;

private:
    CDefaultRadioPanelDialog* const panel_;
    bool checkedByPanelOnly_ = false;
};
