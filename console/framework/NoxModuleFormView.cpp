/*
 * Builds child forms from templates and, in CResizableFormView, lets chosen controls follow
 * anchors. Create places the controls at the template's size before applying the caller's
 * rectangle. For anchors the order is Create, AddControl, RegisterControls, then the base
 * OnInitialUpdate, which switches the layout on.
 */
#include "NoxModuleFormView.h"

#include "ControlId.h"
#include "NoxModule.h"
#include "TemplateBuilder.h"

CNoxModuleFormView::CNoxModuleFormView(orca::ResourceKey templateKey, QWidget* parent)
    : QWidget(parent), m_templateKey(templateKey.text()) {}

CNoxModuleFormView::~CNoxModuleFormView() = default;

QWidget* CNoxModuleFormView::CreateControl(const orca::DialogControl&, QWidget*) { return nullptr; }

QWidget* CNoxModuleFormView::GetDlgItem(int id) const { return FindControl(this, id); }

CResizeTemplate& CNoxModuleFormView::ResizeTemplate() {
    if (!m_resize)
        m_resize = new CResizeTemplate(this);
    return *m_resize;
}

bool CNoxModuleFormView::Create(QWidget* parent, const QRect& rect, int id, bool visible) {
    const std::optional<orca::DialogTemplate> layout = GetNoxModule().LoadLangDialog(m_templateKey);
    if (!layout)
        return false;
    setParent(parent);
    const orca::BuiltTemplate built =
        orca::BuildTemplate(this, *layout, [this](const orca::DialogControl& c, QWidget* p) {
            // The call is virtual and made from Create, not the constructor, so a derived view's
            // override is reached.
            return CreateControl(c, p);
        });
    m_templateSize = built.clientSize;
    SetControlId(this, id);
    // The controls are placed against the template's own size first.
    resize(built.clientSize);
    // A rectangle with no width or height is skipped whole, its position included: (10, 10, 0, 0)
    // leaves the view at the template's size and does not move it to 10, 10.
    if (!rect.isEmpty())
        setGeometry(rect);
    setVisible(visible);
    return true;
}

CResizableFormView::CResizableFormView(orca::ResourceKey templateKey, QWidget* parent)
    : CNoxModuleFormView(std::move(templateKey), parent), m_anchors(new CAnchorLayout(this)) {}

void CResizableFormView::AddControl(int id, Anchor topLeft, Anchor bottomRight) {
    m_anchors->AddControl(id, topLeft, bottomRight);
}

void CResizableFormView::RegisterControls() {
    // Against the view's size now: the controls have not moved from their template
    // places yet, whatever size the view was created at.
    m_anchors->RegisterControls();
}

void CResizableFormView::OnInitialUpdate() {
    CNoxModuleFormView::OnInitialUpdate();
    m_anchors->SetActive(true);
}
