#pragma once
// The base of every console dialog: built from its template in the UI
// language, laid out by its resize template, ending with the codes its callers
// test (1 OK, 2 Cancel, Esc or the close box, -1 when there is no template).

#include "CommandTarget.h"
#include "DialogTemplate.h"
#include "ResizeTemplate.h"
#include "ResourceKey.h"
#include "TemplateBuilder.h"

#include <QDialog>

#include <optional>

class CNoxModuleDialog : public QDialog, public CCommandTarget {
    Q_OBJECT
public:
    static constexpr int kIdOk = 1;
    static constexpr int kIdCancel = 2;

    explicit CNoxModuleDialog(int templateId, QWidget* parent = nullptr);
    ~CNoxModuleDialog() override;

    /// Runs the dialog modally; its end code, or -1 when the template is in no language.
    virtual int DoModal();
    /// Creates the dialog modeless from the template `key` (shown when the template
    /// says visible); false when it is in no language.
    virtual bool Create(const orca::ResourceKey& key, QWidget* parent = nullptr);
    bool Create(QWidget* parent = nullptr) { return Create(m_templateId, parent); }
    /// Creates the dialog as a child of `parent`, whose control ID becomes the template ID.
    virtual bool CreateAsChild(QWidget* parent);

    CNoxModuleDialog& SetDialogValue(quint32 value);
    quint32 DialogValue() const { return m_value; }
    int TemplateId() const { return m_templateId; }
    /// The template as loaded at construction (nullopt when in no language).
    const std::optional<orca::DialogTemplate>& Template() const { return m_template; }

    /// A control by its template ID, or null.
    QWidget* GetDlgItem(int id) const;
    CResizeTemplate& ResizeTemplate() { return *m_resize; }
    /// Whether the window exists (its controls are built).
    bool IsCreated() const { return m_created; }

    void EndDialog(int code) { done(code); }

    void accept() override;
    void reject() override;

protected:
    /// Once the controls and their items exist. The default does nothing.
    virtual bool OnInitDialog() { return true; }
    /// A widget of the dialog's own for a template control; nullptr for the kind's.
    virtual QWidget* CreateControl(const orca::DialogControl& control, QWidget* parent);
    virtual void OnOK() { done(kIdOk); }
    virtual void OnCancel() { done(kIdCancel); }
    void closeEvent(QCloseEvent* event) override;

private:
    bool build(const orca::DialogTemplate& layout);
    void routeButton(QWidget* control, int id);
    void focusFirstTabStop(const orca::BuiltTemplate& built);

    int m_templateId;
    quint32 m_value = 0;
    std::optional<orca::DialogTemplate> m_template;
    CResizeTemplate* m_resize;
    bool m_created = false;
};
