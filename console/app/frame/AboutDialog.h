#pragma once

#include "NoxModuleDialog.h"

/// The About box: the program's name and version, centred on the desktop and above the
/// other windows.
class CAboutDialog : public CNoxModuleDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 144;
    static constexpr int kVersionText = 1001;

    explicit CAboutDialog(QWidget* parent = nullptr) : CNoxModuleDialog(kTemplateId, parent) {}

protected:
    bool OnInitDialog() override;
};
