/*
 * Fills a tool bar from a dialog template, built in an inner widget held at the template's client
 * size. Create makes that widget, and GetDlgItem searches inside it.
 */
#include "NoxModuleDialogBar.h"

#include "ControlId.h"
#include "NoxModule.h"

#include <QMainWindow>

CNoxModuleDialogBar::CNoxModuleDialogBar(QWidget* parent) : QToolBar(parent) {
    setObjectName(QStringLiteral("NoxModuleDialogBar"));
    setMovable(false);
}

bool CNoxModuleDialogBar::Create(QMainWindow* frame, const orca::ResourceKey& key, Qt::ToolBarArea area, int id,
                                 bool transparent) {
    const std::optional<orca::DialogTemplate> layout = GetNoxModule().LoadLangDialog(key);
    // A miss returns before the inner widget exists and before the bar joins the frame.
    if (!layout)
        return false;
    m_contents = new QWidget(this);
    const orca::BuiltTemplate built = orca::BuildTemplate(m_contents, *layout);
    m_defaultSize = built.clientSize;
    m_contents->setFixedSize(built.clientSize);
    m_contents->setAutoFillBackground(!transparent);
    addWidget(m_contents);
    SetControlId(this, id);
    // Without a frame the bar is still built and shown.
    if (frame)
        frame->addToolBar(area, this);
    show();
    return true;
}

QWidget* CNoxModuleDialogBar::GetDlgItem(int id) const { return FindControl(m_contents, id); }
