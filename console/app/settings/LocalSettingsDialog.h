#pragma once
// The operator's dialog over the local settings: gain control, the audio renderer,
// the parallel port of the dispatcher keyboard, the panels' behaviour and the
// autostart options; and the way to the system's sound settings. Opening only
// shows the settings; OK stores them.

#include "NoxModuleDialog.h"

class CClientSettings;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSlider;

namespace orca {
class ProcessLauncher;
}

class CLocalSettingsDialog : public CNoxModuleDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 189;
    /// Programs started for the sound settings buttons.
    static constexpr const char* kSoundProgram = "pavucontrol";
    static constexpr const char* kInputDevicesTab = "--tab=4";
    static constexpr const char* kOutputDevicesTab = "--tab=3";
    static constexpr int kFallbackLpt1 = 0x378;
    static constexpr int kFallbackLpt2 = 0x278;
    static constexpr int kProgramMissingString = 40000;

    CLocalSettingsDialog(CClientSettings& settings, QWidget* parent = nullptr);
    CLocalSettingsDialog(CClientSettings& settings, orca::ProcessLauncher& launcher, QWidget* parent = nullptr);

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    QCheckBox* checkBox(int id) const;
    QSlider* slider(int id) const;
    QComboBox* comboBox(int id) const;
    QLineEdit* edit(int id) const;
    void initGainControl(int checkId, int sliderId, int on, int level);
    void portSelected(int index);
    void openSoundSettings(const char* tab);

    CClientSettings& m_settings;
    orca::ProcessLauncher& m_launcher;
};
