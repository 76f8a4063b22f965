/*
 * Turns state changes of the link into indicator changes: each activation or deactivation posts a
 * call under the panel's key, so the hub decides whether a window is still there to receive it.
 */
#include "panel/DefaultRadioPanelListeners.h"

#include "DefaultRadioPanelDialog.h"
#include "ServerConnection.h"
#include "panel/RadioPanelCore.h"

using orca::panel::CRadioPanelHub;
using namespace orca::panel;

CDefaultRadioPanelListener::CDefaultRadioPanelListener(PanelKey panel) : panel_(panel) { live_.fetch_add(1); }

CDefaultRadioPanelListener::~CDefaultRadioPanelListener() { live_.fetch_sub(1); }

void CDefaultRadioPanelListener::SetLed(int led, bool on) const {
    CRadioPanelHub::instance().post(panel_, [led, on](CDefaultRadioPanelDialog& panel) { panel.OnSetLed(led, on); });
}

bool CDefaultRadioPanelListener::PanelExists() const { return CRadioPanelHub::instance().attached(panel_); }

void CIdleDefaultRadioPanelListener::onActivate() {
    SetLed(SquelchReceiveLed, false);
    SetLed(MonitorReceiveLed, false);
    SetLed(TransmitLed, false);
}

void CReceivingDefaultRadioPanelListener::onActivate() {
    const CServerConnection* connection = GetConnection();
    // The squelch at the moment of activation picks the light: activated gives SquelchReceiveLed;
    // not activated, or no connection, gives MonitorReceiveLed.
    const bool activated = connection != nullptr && connection->isSquelchActivated();
    SetLed(activated ? SquelchReceiveLed : MonitorReceiveLed, true);
}

void CReceivingDefaultRadioPanelListener::onDeactivate() {
    // Both lights go out because the one lit on activation is not remembered and the squelch may
    // have changed since.
    if (PanelExists()) {
        SetLed(SquelchReceiveLed, false);
        SetLed(MonitorReceiveLed, false);
    }
}

void CSendingDefaultRadioPanelListener::onActivate() { SetLed(TransmitLed, true); }

void CSendingDefaultRadioPanelListener::onDeactivate() {
    if (PanelExists()) {
        SetLed(TransmitLed, false);
    }
}
