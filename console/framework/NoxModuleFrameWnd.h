#pragma once
// Frames whose title, icon, menu and accelerators come from one resource ID in
// the UI language, and whose status and tool tips come from each command's
// string ("status prompt\ntool tip"). A tool bar's overflow is QToolBar's own
// extension menu.

#include "CommandTarget.h"
#include "MenuTemplate.h"

#include <QMainWindow>
#include <QMdiSubWindow>

#include <memory>

class CNoxMenu;
class QMdiArea;

namespace orca {

/// The status prompt of a command: its string before the first newline; none without one.
QString CommandStatusTip(int commandId);
/// The tool tip of a command: its string after the first newline.
QString CommandToolTip(int commandId);
/// The title part of a frame's string (before the first newline, or all of it).
QString FrameTitle(int resourceId);
/// Gives a command's action its ID, status prompt and tool tip.
void SetupCommandAction(QAction& action, int commandId);
/// Status prompts and tool tips for every command item of `menu` and its sub-menus.
void SetupCommandTips(QMenu& menu);

}  // namespace orca

class CNoxModuleFrameWnd : public QMainWindow, public CCommandTarget {
    Q_OBJECT
public:
    explicit CNoxModuleFrameWnd(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~CNoxModuleFrameWnd() override;

    /// Title, icon, menu and accelerators of `resourceId`; false when the frame has
    /// neither a menu nor a title for it.
    virtual bool LoadFrame(int resourceId);
    /// The accelerators of the table as window shortcuts; false when there is none.
    bool LoadAccelTable(int resourceId);
    virtual QString GetMessageString(int commandId) const { return orca::CommandStatusTip(commandId); }
    int ResourceId() const { return m_resourceId; }
    /// The frame's menu as loaded (its items are on the menu bar); null before LoadFrame.
    CNoxMenu* Menu() const { return m_menu.get(); }

private:
    int m_resourceId = 0;
    std::unique_ptr<CNoxMenu> m_menu;
};

/// A frame whose client area holds MDI children.
class CNoxModuleMDIFrameWnd : public CNoxModuleFrameWnd {
    Q_OBJECT
public:
    explicit CNoxModuleMDIFrameWnd(QWidget* parent = nullptr);
    QMdiArea* MdiArea() const { return m_area; }

private:
    QMdiArea* m_area;
};

/// An MDI child with its title, small icon and accelerators from one resource ID.
class CNoxModuleMDIChildWnd : public QMdiSubWindow, public CCommandTarget {
    Q_OBJECT
public:
    explicit CNoxModuleMDIChildWnd(QWidget* parent = nullptr);
    virtual bool LoadFrame(int resourceId);
    virtual QString GetMessageString(int commandId) const { return orca::CommandStatusTip(commandId); }
};
