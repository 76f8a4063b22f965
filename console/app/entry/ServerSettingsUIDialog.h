#pragma once
// The appearance page: the labels of the radio panel's programmable buttons P1 to P4.

#include "entry/ServerSettingsAbstractDialog.h"

class CServerSettingsUIDialog : public CServerSettingsAbstractDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 232;
    /// The longest label a button takes.
    static constexpr int kMaxLabelLength = 39;

    explicit CServerSettingsUIDialog(QWidget* parent = nullptr);

    /// The labels P1 to P4 start from: each button's own name, overlaid by `stored`
    /// (whose order and other buttons are kept).
    static PanelButtonLabels StartingLabels(const PanelButtonLabels& stored);

    /// Takes the edits' labels; an edited connection gets them at once when any changed.
    bool ApplySettings() override;
    PanelButtonLabels GetButtons() const override { return m_labels; }

protected:
    bool OnInitDialog() override;

private:
    PanelButtonLabels m_labels;
};
