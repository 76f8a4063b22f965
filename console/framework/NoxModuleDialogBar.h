#pragma once
// A bar of a main window whose contents come from a dialog template in the UI
// language: a tool bar holding the template's window.

#include "ResourceKey.h"
#include "TemplateBuilder.h"

#include <QToolBar>

class QMainWindow;

class CNoxModuleDialogBar : public QToolBar {
    Q_OBJECT
public:
    explicit CNoxModuleDialogBar(QWidget* parent = nullptr);

    /// Builds the bar from the template and adds it to `frame` at `area` with
    /// control ID `id`; `transparent` lets the frame's background show through.
    /// False when the template is in no language.
    bool Create(QMainWindow* frame, const orca::ResourceKey& key, Qt::ToolBarArea area, int id,
                bool transparent = false);
    /// The template's window inside the bar.
    QWidget* Contents() const { return m_contents; }
    /// The size the template gives the bar's contents.
    QSize DefaultSize() const { return m_defaultSize; }
    QWidget* GetDlgItem(int id) const;

private:
    QWidget* m_contents = nullptr;
    QSize m_defaultSize;
};
