#pragma once
// The front panel of the radio behind one plainly connected server: its display,
// indicators, keys, PTT, squelch, aux and power buttons and volume knob.

#include "NoxModuleDialog.h"

#include <functional>
#include <memory>

class CClientSettings;
class CServerConnection;

class CDefaultRadioPanelDialog : public CNoxModuleDialog {
public:
    /// Receives F1 to F12 (virtual-key codes 112 to 123) pressed in the panel, on the UI thread.
    using FunctionKeyHandler = std::function<void(int virtualKey)>;

    /// Makes the panel of a plainly connected server: its four state listeners and its
    /// radio-data listener registered on `connection`, its window built from template 146
    /// with `parent` as owner, titled "device: login". Null when the window cannot be made.
    static std::unique_ptr<CDefaultRadioPanelDialog> CreatePanel(
        std::shared_ptr<CServerConnection> connection, CClientSettings& settings,
        FunctionKeyHandler onFunctionKey, QWidget* parent);

    /// Returns at once, whatever the link is doing. Logs the server off (one queued
    /// disconnect) unless KeepLinkOnDestroy was called first: the operator's close, a
    /// deletion and the exit road log off; a panel taken down because its link went down
    /// does not.
    ~CDefaultRadioPanelDialog() override;
    void KeepLinkOnDestroy();

protected:
    CDefaultRadioPanelDialog() = default;
};
