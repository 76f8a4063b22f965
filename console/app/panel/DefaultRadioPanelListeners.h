#pragma once
// The radio panel's state listeners: on the idle, receiving and sending states of a
// panel's link they switch the panel's transmit and receive indicators. The
// connection owns them, also after their panel has gone; they reach the panel only
// by its key through the panel hub, so a listener of a gone panel does nothing.

#include "ConnectionListener.h"
#include "panel/RadioPanelHub.h"

#include <atomic>

class CDefaultRadioPanelListener : public CConnectionListener {
public:
    explicit CDefaultRadioPanelListener(orca::panel::PanelKey panel);
    ~CDefaultRadioPanelListener() override;

    const orca::panel::PanelKey& Panel() const { return panel_; }
    /// How many panel listeners exist in the process.
    static int LiveCount() { return live_.load(); }

protected:
    /// Queues the indicator change for the panel; nothing once the panel is gone.
    void SetLed(int led, bool on) const;
    bool PanelExists() const;

private:
    const orca::panel::PanelKey panel_;
    static inline std::atomic<int> live_{0};
};

class CDisconnectedDefaultRadioPanelListener final : public CDefaultRadioPanelListener {
public:
    using CDefaultRadioPanelListener::CDefaultRadioPanelListener;
    void onActivate() override {}
    void onDeactivate() override {}
};

class CIdleDefaultRadioPanelListener final : public CDefaultRadioPanelListener {
public:
    using CDefaultRadioPanelListener::CDefaultRadioPanelListener;
    void onActivate() override;
    void onDeactivate() override {}
};

class CReceivingDefaultRadioPanelListener final : public CDefaultRadioPanelListener {
public:
    using CDefaultRadioPanelListener::CDefaultRadioPanelListener;
    void onActivate() override;
    void onDeactivate() override;
};

class CSendingDefaultRadioPanelListener final : public CDefaultRadioPanelListener {
public:
    using CDefaultRadioPanelListener::CDefaultRadioPanelListener;
    void onActivate() override;
    void onDeactivate() override;
};
