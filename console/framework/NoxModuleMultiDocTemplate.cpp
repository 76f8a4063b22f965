/*
 * Holds what one kind of document needs: resources read by LoadTemplate, and three factories that
 * OpenNewDocument runs in the order document, frame, view, since each later one receives what the
 * earlier ones made.
 */
#include "NoxModuleMultiDocTemplate.h"

#include "NoxModule.h"

CNoxModuleMultiDocTemplate::CNoxModuleMultiDocTemplate(int resourceId, DocumentFactory document,
                                                       FrameFactory frame, ViewFactory view)
    : m_resourceId(resourceId), m_document(std::move(document)), m_frame(std::move(frame)),
      m_view(std::move(view)) {}

void CNoxModuleMultiDocTemplate::LoadTemplate() {
    const QString strings = GetNoxModule().LoadLangString(m_resourceId);
    if (!strings.isEmpty())
        m_strings = strings.split(u'\n');
    // A resource that is not found leaves the earlier value in place, so a repeated load never
    // empties a member.
    if (auto menu = GetNoxModule().LoadLangMenu(m_resourceId))
        m_menu = std::move(menu);
    if (auto accelerators = GetNoxModule().LoadModuleAccelerators(m_resourceId))
        m_accelerators = std::move(*accelerators);
}

CNoxModuleMultiDocTemplate::Opened CNoxModuleMultiDocTemplate::OpenNewDocument() {
    Opened opened;
    if (!m_document)
        return opened;
    opened.document = m_document();
    if (!opened.document)
        return opened;
    // The view factory runs even when there is no frame, and must then accept null.
    opened.frame = m_frame ? m_frame(*opened.document) : nullptr;
    opened.view = m_view ? m_view(*opened.document, opened.frame) : nullptr;
    return opened;
}
