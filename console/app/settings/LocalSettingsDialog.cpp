/*
 * Shows the local settings in the controls of a dialog template and writes them back on OK.
 * OnInitDialog fills the controls and connects them; until OnOK, changes stay in the widgets, so
 * leaving the dialog otherwise stores nothing. Choosing a port proposes its base address in the
 * edit, which the operator may overwrite, and OnOK reopens the port with whatever the edit then
 * holds. The sound buttons act at once and start an external program through the launcher.
 */
#include "settings/LocalSettingsDialog.h"

#include "CentreOnOwner.h"
#include "NoxModule.h"
#include "Prompt.h"
#include "settings/ClientSettings.h"
#include "settings/NumberText.h"
#include "settings/ProcessLauncher.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QValidator>
#include <QWindow>

namespace {

constexpr int kMicrophoneButton = 1047;
constexpr int kVolumeButton = 1048;
constexpr int kAgcCheck = 1066;
constexpr int kOutputAgcCheck = 1067;
constexpr int kAgcSlider = 1122;
constexpr int kOutputAgcSlider = 1123;
constexpr int kRendererList = 1162;
constexpr int kPortList = 1127;
constexpr int kAddressEdit = 1065;
constexpr int kAutoHideCheck = 1128;
constexpr int kPeriodEdit = 1129;
constexpr int kOnTopCheck = 1130;
constexpr int kAutoStartCheck = 1140;
constexpr int kMinimizedCheck = 1142;
constexpr int kLevelMin = 1;
constexpr int kLevelMax = 10;
constexpr int kOwnRenderer = 1;
constexpr int kOutsideRenderer = 2;
// An index in the port list, not a control id: entries below it ask the port object for their
// address, the others get a fixed one.
constexpr int kLpt3Item = 2;

// The address edit holds hexadecimal digits in upper case, as the operator types them.
class UpperCaseValidator final : public QValidator {
public:
    using QValidator::QValidator;
    // Rewrites the text but refuses nothing, so non-hexadecimal input reaches OnOK: "3bg" becomes
    // "3BG" and is read there as 0.
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

// Unsigned and without a prefix, the form that hexOrZero reads back: 0x378 gives "378".
QString hexText(std::uint32_t value) { return QString::number(value, 16).toUpper(); }

}  // namespace

CLocalSettingsDialog::CLocalSettingsDialog(CClientSettings& settings, QWidget* parent)
    : CLocalSettingsDialog(settings, orca::systemProcessLauncher(), parent) {}

CLocalSettingsDialog::CLocalSettingsDialog(CClientSettings& settings, orca::ProcessLauncher& launcher,
                                           QWidget* parent)
    : CNoxModuleDialog(kTemplateId, parent), m_settings(settings), m_launcher(launcher) {
    OnCommand(kMicrophoneButton, [this] { openSoundSettings(kInputDevicesTab); });
    OnCommand(kVolumeButton, [this] { openSoundSettings(kOutputDevicesTab); });
}

// This and the next three give null when the control is missing or of another class. Callers use
// the result unchecked, so the template must hold each id with the expected widget.
QCheckBox* CLocalSettingsDialog::checkBox(int id) const { return qobject_cast<QCheckBox*>(GetDlgItem(id)); }
QSlider* CLocalSettingsDialog::slider(int id) const { return qobject_cast<QSlider*>(GetDlgItem(id)); }
QComboBox* CLocalSettingsDialog::comboBox(int id) const { return qobject_cast<QComboBox*>(GetDlgItem(id)); }
QLineEdit* CLocalSettingsDialog::edit(int id) const { return qobject_cast<QLineEdit*>(GetDlgItem(id)); }

void CLocalSettingsDialog::initGainControl(int checkId, int sliderId, int on, int level) {
    QCheckBox* check = checkBox(checkId);
    QSlider* bar = slider(sliderId);
    // The range comes before the value because the slider clamps to it: a stored level of 15 shows
    // as 10, and OK then stores 10.
    bar->setRange(kLevelMin, kLevelMax);
    bar->setValue(level);
    bar->setEnabled(on != 0);
    check->setChecked(on != 0);
    // Switching the check off merely disables the slider; its level is still stored by OnOK.
    connect(check, &QCheckBox::toggled, bar, &QWidget::setEnabled);
}

bool CLocalSettingsDialog::OnInitDialog() {
    initGainControl(kAgcCheck, kAgcSlider, m_settings.getAGC(), m_settings.getMaxAGC());
    initGainControl(kOutputAgcCheck, kOutputAgcSlider, m_settings.getOutputAGC(), m_settings.getMaxOutputAGC());
    checkBox(kAutoHideCheck)->setChecked(m_settings.getAutoHide() != 0);
    checkBox(kOnTopCheck)->setChecked(m_settings.getAlwaysOnTop() != 0);
    checkBox(kAutoStartCheck)->setChecked(m_settings.getAutoStart() != 0);
    checkBox(kMinimizedCheck)->setChecked(m_settings.getStartMinimized() != 0);

    CLptPort& port = m_settings.getLptPort();
    QLineEdit* address = edit(kAddressEdit);
    address->setValidator(new UpperCaseValidator(address));
    address->setText(hexText(static_cast<std::uint32_t>(port.getBaseAddress())));
    edit(kPeriodEdit)->setText(QString::number(m_settings.getAutoHideTime()));

    QComboBox* ports = comboBox(kPortList);
    // A port name that the list lacks gives index -1 and no selection, which OnOK takes as leaving
    // the name alone.
    ports->setCurrentIndex(ports->findText(port.getName()));
    // Connected after the index is set; otherwise opening the dialog would run portSelected and
    // replace the configured address with the proposed one.
    connect(ports, &QComboBox::currentIndexChanged, this, &CLocalSettingsDialog::portSelected);

    QComboBox* renderers = comboBox(kRendererList);
    // Each item remembers its renderer number, so the number stays right when removing an item
    // shifts the positions after it.
    for (int i = 0; i < renderers->count(); ++i) renderers->setItemData(i, i);
    if (!m_settings.isOutsideRendererPresent()) renderers->removeItem(renderers->findData(kOutsideRenderer));
    int selected = renderers->findData(m_settings.getAudioRenderer());
    // A stored renderer that the list does not offer is shown as the own renderer, and OK then
    // stores that choice.
    if (selected < 0) selected = renderers->findData(kOwnRenderer);
    renderers->setCurrentIndex(selected);

    orca::centreOnOwner(*this);
    return true;
}

void CLocalSettingsDialog::portSelected(int index) {
    if (index < 0) return;
    QString text = QStringLiteral("3BC");
    if (index < kLpt3Item) {
        // Port numbers start at 1, list indexes at 0. For index 0 with nothing reported the edit
        // shows "378"; index 2 skips this and shows "3BC".
        const std::uint32_t reported = m_settings.getLptPort().reportedBase(index + 1);
        text = hexText(reported != 0 ? reported : index == 0 ? kFallbackLpt1 : kFallbackLpt2);
    }
    edit(kAddressEdit)->setText(text);
}

void CLocalSettingsDialog::openSoundSettings(const char* tab) {
    // The sound settings open above the dialog, not behind it.
    if (windowFlags() & Qt::WindowStaysOnTopHint) {
        // Changed in place: setWindowFlag would hide the window, and hiding a
        // modal dialog ends its run as if cancelled.
        const Qt::WindowFlags flags = windowFlags() & ~Qt::WindowStaysOnTopHint;
        // This call updates just the widget's own record of the flags; the native window, once it
        // exists, has to be told separately. The flag is not put back afterwards, so the dialog
        // stays an ordinary window until it closes.
        overrideWindowFlags(flags);
        if (QWindow* window = windowHandle()) window->setFlags(flags);
    }
    const QString program = QString::fromLatin1(kSoundProgram);
    if (m_launcher.startDetached(program, {QString::fromLatin1(tab)})) return;
    orca::Prompt::Message message;
    message.text = GetNoxModule().LoadLangString(kProgramMissingString).arg(program);
    message.caption = windowTitle();
    message.icon = QMessageBox::Warning;
    orca::GetPrompt().ShowMessage(this, message);
}

// The setters change the live settings one by one, so a polling thread may meet new values beside
// old ones during this method.
void CLocalSettingsDialog::OnOK() {
    const auto checked = [this](int id) { return checkBox(id)->isChecked() ? 1 : 0; };
    m_settings.setAGC(checked(kAgcCheck));
    m_settings.setOutputAGC(checked(kOutputAgcCheck));
    m_settings.setAlwaysOnTop(checked(kOnTopCheck));
    m_settings.setAutoHide(checked(kAutoHideCheck));
    m_settings.setAutoStart(checked(kAutoStartCheck));
    m_settings.setStartMinimized(checked(kMinimizedCheck));
    m_settings.setMaxAGC(slider(kAgcSlider)->value());
    m_settings.setMaxOutputAGC(slider(kOutputAgcSlider)->value());

    CLptPort& port = m_settings.getLptPort();
    if (QComboBox* ports = comboBox(kPortList); ports->currentIndex() >= 0) port.setName(ports->currentText());
    // The port is reopened on each OK, even with an unchanged address. Empty or unreadable text
    // passes 0.
    port.reopen(orca::settings::hexOrZero(edit(kAddressEdit)->text()));

    // Unreadable text gives 0, which setAutoHideTime raises to 1.
    m_settings.setAutoHideTime(orca::settings::decimalOrZero(edit(kPeriodEdit)->text()));
    QComboBox* renderers = comboBox(kRendererList);
    // The item data is the renderer number, not the position. Without a selection the -1 becomes 0
    // in setAudioRenderer.
    m_settings.setAudioRenderer(renderers->currentIndex() >= 0 ? renderers->currentData().toInt() : -1);
    CNoxModuleDialog::OnOK();
}
