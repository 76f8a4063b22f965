/*
 * Shows pages built from dialog templates as the tabs of one modal dialog. A page loads its
 * template and strings when constructed, but its controls appear only when AddPage calls Create,
 * which then runs OnInitDialog. DoModal calls the tab control hook before the first run and
 * returns the code that accept or reject passed to done.
 */
#include "NoxModulePropertySheet.h"

#include "ControlId.h"
#include "NoxModule.h"
#include "TemplateBuilder.h"

#include <QDialogButtonBox>
#include <QTabWidget>
#include <QVBoxLayout>

CNoxModulePropertyPage::CNoxModulePropertyPage(orca::ResourceKey templateKey, int captionId, int headerTitleId,
                                               int headerSubtitleId)
    : m_template(GetNoxModule().LoadLangDialog(templateKey)) {
    if (m_template)
        m_caption = m_template->caption;
    // A caption ID takes precedence over the template's caption, even if its string turns out
    // empty.
    if (captionId != 0)
        m_caption = GetNoxModule().LoadLangString(captionId);
    if (headerTitleId != 0)
        m_headerTitle = GetNoxModule().LoadLangString(headerTitleId);
    if (headerSubtitleId != 0)
        m_headerSubtitle = GetNoxModule().LoadLangString(headerSubtitleId);
}

bool CNoxModulePropertyPage::Create(QWidget* parent) {
    if (!m_template) {
        m_endCode = -1;
        return false;
    }
    setParent(parent);
    const orca::BuiltTemplate built = orca::BuildTemplate(this, *m_template);
    setMinimumSize(built.clientSize);
    // Runs after the template is built so that an override can already reach its controls through
    // GetDlgItem.
    if (!OnInitDialog()) {
        m_endCode = -1;
        return false;
    }
    return true;
}

QWidget* CNoxModulePropertyPage::GetDlgItem(int id) const { return FindControl(this, id); }

CNoxModulePropertySheet::CNoxModulePropertySheet(int captionId, QWidget* parent)
    : CNoxModulePropertySheet(GetNoxModule().LoadLangString(captionId), parent) {}

CNoxModulePropertySheet::CNoxModulePropertySheet(const QString& caption, QWidget* parent) : QDialog(parent) {
    setWindowTitle(caption);
    m_tabs = new QTabWidget(this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CNoxModulePropertySheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CNoxModulePropertySheet::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);
}

// The sheet takes the page over in either case: a failed Create, including an OnInitDialog that
// returns false, deletes it, so the caller must not touch the pointer after false.
bool CNoxModulePropertySheet::AddPage(CNoxModulePropertyPage* page) {
    if (!page->Create(m_tabs)) {
        delete page;
        return false;
    }
    m_tabs->addTab(page, page->Caption());
    return true;
}

void CNoxModulePropertySheet::setUp() {
    if (m_initialised)
        return;
    // Set before the hook runs, so a call back into setUp from there does not repeat it.
    m_initialised = true;
    OnInitTabControl(m_tabs);
}

int CNoxModulePropertySheet::DoModal() {
    setUp();
    return exec();
}
