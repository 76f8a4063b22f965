/*
 * Edits the labels of four named buttons through four edits with consecutive ids. OnInitDialog
 * completes the stored labels into m_labels and shows them; ApplySettings reads the edits back and
 * passes them to the connection only if they differ. For a new server they stay in m_labels for
 * GetButtons.
 */
#include "entry/ServerSettingsUIDialog.h"

#include "ServerConnection.h"

#include <QLineEdit>

#include <algorithm>
#include <array>

namespace {

constexpr int kFirstLabelEdit = 1065;
const std::array<QString, 4> kButtonNames{QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3"),
                                          QStringLiteral("P4")};

// The pointer goes into the vector and is valid only until the vector grows.
QString* labelOf(PanelButtonLabels& labels, const QString& name) {
    const auto it = std::find_if(labels.begin(), labels.end(), [&](const auto& entry) { return entry.first == name; });
    return it == labels.end() ? nullptr : &it->second;
}

}  // namespace

CServerSettingsUIDialog::CServerSettingsUIDialog(QWidget* parent) : CServerSettingsAbstractDialog(kTemplateId, parent) {}

// Missing buttons are appended after the stored ones: if only P2 is stored, the result runs P2,
// P1, P3, P4, with P2 keeping its label.
PanelButtonLabels CServerSettingsUIDialog::StartingLabels(const PanelButtonLabels& stored) {
    PanelButtonLabels labels = stored;
    for (const QString& name : kButtonNames) {
        if (!labelOf(labels, name)) labels.emplace_back(name, name);
    }
    return labels;
}

bool CServerSettingsUIDialog::OnInitDialog() {
    m_labels = StartingLabels(GetConnection() ? GetConnection()->getPanelButtons() : PanelButtonLabels{});
    for (size_t i = 0; i < kButtonNames.size(); ++i) {
        auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kFirstLabelEdit + static_cast<int>(i)));
        // StartingLabels has put all four names in, so labelOf cannot return null here or in
        // ApplySettings.
        edit->setText(*labelOf(m_labels, kButtonNames[i]));
    }
    return true;
}

bool CServerSettingsUIDialog::ApplySettings() {
    for (size_t i = 0; i < kButtonNames.size(); ++i) {
        const auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kFirstLabelEdit + static_cast<int>(i)));
        *labelOf(m_labels, kButtonNames[i]) = edit->text().left(kMaxLabelLength);
    }
    // Labels left as they opened stay as stored: the buttons' own names are not
    // written in where the connection had none.
    CServerConnection* connection = GetConnection();
    // Vector comparison counts order too; both sides come from StartingLabels, so unchanged stored
    // buttons line up and only a changed label makes a difference.
    if (connection && m_labels != StartingLabels(connection->getPanelButtons())) connection->setPanelButtons(m_labels);
    return true;
}
