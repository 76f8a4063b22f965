#pragma once
// A child window built from a template in the UI language: the pages of the
// administration dialog and every other form. CResizableFormView adds anchors.

#include "AnchorLayout.h"
#include "CommandTarget.h"
#include "DialogTemplate.h"
#include "ResizeTemplate.h"
#include "ResourceKey.h"

#include <QWidget>

#include <optional>

class CNoxModuleFormView : public QWidget, public CCommandTarget {
    Q_OBJECT
public:
    explicit CNoxModuleFormView(orca::ResourceKey templateKey, QWidget* parent = nullptr);
    ~CNoxModuleFormView() override;

    /// Builds the view as a child of `parent` at `rect` (the template's size when
    /// empty) with control ID `id`; hidden unless `visible`. False when the template
    /// is in no language.
    virtual bool Create(QWidget* parent, const QRect& rect, int id, bool visible = true);
    /// Runs once after Create; derived views record their controls here.
    virtual void OnInitialUpdate() {}

    QWidget* GetDlgItem(int id) const;
    const QString& TemplateName() const { return m_templateKey; }
    /// The template's size in pixels once created.
    QSize TemplateSize() const { return m_templateSize; }
    /// The mode-per-axis layout, made on first use (a view with anchors has none).
    CResizeTemplate& ResizeTemplate();

protected:
    /// A widget of the view's own for a template control; nullptr for the kind's.
    virtual QWidget* CreateControl(const orca::DialogControl& control, QWidget* parent);

private:
    QString m_templateKey;
    QSize m_templateSize;
    CResizeTemplate* m_resize = nullptr;
};

/// A form view whose recorded controls follow their anchors when it is resized.
class CResizableFormView : public CNoxModuleFormView {
    Q_OBJECT
public:
    explicit CResizableFormView(orca::ResourceKey templateKey, QWidget* parent = nullptr);

    /// Records control `id`; ignored when the view has no such control.
    void AddControl(int id, Anchor topLeft, Anchor bottomRight = ANCHOR_NONE);
    /// Turns the recorded controls into layout items; once, after the AddControl calls.
    void RegisterControls();
    /// The layout runs from here on.
    void OnInitialUpdate() override;
    bool IsViewInitialized() const { return m_anchors->IsActive(); }
    CAnchorLayout& Anchors() { return *m_anchors; }

private:
    CAnchorLayout* m_anchors;
};
