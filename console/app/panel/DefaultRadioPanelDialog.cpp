#include "DefaultRadioPanelDialog.h"

// Stand-in until the panel is built: no panel can be made yet.
std::unique_ptr<CDefaultRadioPanelDialog> CDefaultRadioPanelDialog::CreatePanel(
    std::shared_ptr<CServerConnection>, CClientSettings&, FunctionKeyHandler, QWidget*) {
    return nullptr;
}

CDefaultRadioPanelDialog::~CDefaultRadioPanelDialog() = default;

void CDefaultRadioPanelDialog::KeepLinkOnDestroy() {}
