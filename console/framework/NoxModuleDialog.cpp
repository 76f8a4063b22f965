/*
 * Builds a dialog from its template and funnels the ways of ending it into two overridable
 * methods. DoModal, Create and CreateAsChild share build, which makes the controls, connects the
 * push buttons, sets flags and size, and calls OnInitDialog before the window is first shown. A
 * click is offered to RunCommand; if it is not taken, OK and Cancel go through accept and reject
 * to OnOK and OnCancel, whose defaults call done.
 */
#include "NoxModuleDialog.h"

#include "ControlId.h"
#include "NoxModule.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QPointer>

CNoxModuleDialog::CNoxModuleDialog(int templateId, QWidget* parent)
    : QDialog(parent), m_templateId(templateId), m_template(GetNoxModule().LoadLangDialog(templateId)),
      m_resize(new CResizeTemplate(this)) {}

CNoxModuleDialog::~CNoxModuleDialog() = default;

QWidget* CNoxModuleDialog::CreateControl(const orca::DialogControl&, QWidget*) { return nullptr; }

QWidget* CNoxModuleDialog::GetDlgItem(int id) const { return FindControl(this, id); }

CNoxModuleDialog& CNoxModuleDialog::SetDialogValue(quint32 value) {
    m_value = value;
    return *this;
}

void CNoxModuleDialog::routeButton(QWidget* control, int id) {
    auto* button = qobject_cast<QAbstractButton*>(control);
    // A missing control or one that is not a button casts to null and is skipped; check boxes and
    // radio buttons are checkable, so clicking them runs no command here.
    if (!button || button->isCheckable())
        return;
    // A command handler that takes ID 1 or 2 replaces the default ending, since RunCommand
    // returning true stops here.
    connect(button, &QAbstractButton::clicked, this, [this, id] {
        if (RunCommand(id))
            return;
        if (id == kIdOk)
            accept();
        else if (id == kIdCancel)
            reject();
    });
}

bool CNoxModuleDialog::build(const orca::DialogTemplate& layout) {
    // The window is built once: a later call keeps the controls as they are, ignores `layout` and
    // does not run OnInitDialog again.
    if (m_created)
        return true;
    const orca::BuiltTemplate built =
        orca::BuildTemplate(this, layout, [this](const orca::DialogControl& c, QWidget* parent) {
            return CreateControl(c, parent);
        });
    for (const orca::DialogControl& c : layout.controls)
        routeButton(built.byId.value(c.id), c.id);
    setWindowTitle(layout.caption);

    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (layout.has(QStringLiteral("caption")))
        flags |= Qt::WindowTitleHint;
    if (layout.has(QStringLiteral("sysmenu")))
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (layout.has(QStringLiteral("minimizebox")))
        flags |= Qt::WindowMinimizeButtonHint;
    if (layout.has(QStringLiteral("maximizebox")))
        flags |= Qt::WindowMaximizeButtonHint;
    if (layout.has(QStringLiteral("topmost")))
        flags |= Qt::WindowStaysOnTopHint;
    if (layout.has(QStringLiteral("toolwindow")))
        flags |= Qt::Tool;
    setWindowFlags(flags);

    resize(built.clientSize);
    // Set before OnInitDialog, so IsCreated already holds true inside it.
    m_created = true;
    const QWidget* focusBefore = focusWidget();
    OnInitDialog();
    // As the old platform did: unless the dialog chose its focus, the first tab stop
    // has it, not the default button (a Space or Enter there would end the dialog).
    if (focusWidget() == focusBefore)
        focusFirstTabStop(built);

    // The first size is the minimum of a resizable dialog; anything else is fixed.
    const bool resizable = layout.has(QStringLiteral("thickframe"));
    m_resize->SetModalFrame(layout.has(QStringLiteral("modalframe")));
    // Measured after OnInitDialog, so a size set there becomes the minimum or the fixed size.
    if (resizable) {
        m_resize->SetMinTrackSize(size());
        setMinimumSize(size());
    } else {
        setFixedSize(size());
    }
    return true;
}

void CNoxModuleDialog::focusFirstTabStop(const orca::BuiltTemplate& built) {
    for (QWidget* w : built.controls) {
        // Tests isHidden, not isVisible: before the dialog is shown, isVisible is false for its
        // children too.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && !w->isHidden()) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

int CNoxModuleDialog::DoModal() {
    if (!m_template || !build(*m_template))
        return -1;
    return exec();
}

bool CNoxModuleDialog::Create(const orca::ResourceKey& key, QWidget* parent) {
    std::optional<orca::DialogTemplate> layout = GetNoxModule().LoadLangDialog(key);
    if (!layout)
        return false;
    bool numeric = false;
    const int id = key.text().toInt(&numeric);
    // A key of "130" gives template ID 130 when the constructor got 0; a name that is not a number
    // leaves the ID alone.
    if (m_templateId == 0 && numeric)
        m_templateId = id;
    if (parent)
        setParent(parent, windowFlags());
    if (!build(*layout))
        return false;
    if (layout->has(QStringLiteral("visible")))
        show();
    return true;
}

bool CNoxModuleDialog::CreateAsChild(QWidget* parent) {
    if (!m_template)
        return false;
    if (!build(*m_template))
        return false;
    if (parent) {
        // Comes after build, which sets Qt::Dialog; Qt::Widget replaces those flags, so the dialog
        // sits inside its parent instead of being a window.
        setParent(parent, Qt::Widget);
        SetControlId(this, m_templateId);
    }
    // Lifts the size limits build set, so the parent can give the child any size.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    show();
    return true;
}

void CNoxModuleDialog::accept() { OnOK(); }

void CNoxModuleDialog::reject() { OnCancel(); }

void CNoxModuleDialog::closeEvent(QCloseEvent* event) {
    // The close box is Cancel, and the dialog decides whether it ends. When it does,
    // the close goes through, so that a delete-on-close dialog is deleted.
    if (!isVisible()) {
        event->accept();
        return;
    }
    // Ending the dialog may delete it, so the guard is tested before isVisible and only the event
    // is touched afterwards.
    const QPointer<CNoxModuleDialog> alive(this);
    reject();
    if (alive && isVisible())
        event->ignore();
    else
        event->accept();
}
