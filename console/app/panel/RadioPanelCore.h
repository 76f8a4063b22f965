#pragma once
// What of a radio panel the link's callbacks and the panel's own threads work on:
// the radio's state as the panel shows it, the indicator states, PTT, the held keys,
// the polling thread and the PTT threads. The window owns it through a shared
// pointer, and so does its closing thread, which may outlive the window: nothing
// here touches a widget (the display's matrix only while it is attached); every
// change of the window is a call queued through the hub by the panel's key.

#include "panel/RadioPanelDisplay.h"
#include "panel/RadioPanelHub.h"
#include "panel/RadioPanelKeys.h"

#include "nox/PropertyChangeListener.h"

#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CClientSettings;
class CServerConnection;

namespace orca::panel {

/// The panel's periods and guards; tests shorten them.
struct PanelTimings {
    /// One cycle of the polling thread.
    static inline std::atomic<int> pollMs{100};
    /// A key held this long sends its press; released earlier it sends a click.
    static inline std::atomic<int> holdMs{500};
    /// PTT toggles at least this far apart.
    static inline std::atomic<int> pttGapMs{500};
    /// Keep-alive tests while the radio is on or the link broken, and while it is off.
    static inline std::atomic<int> keepAliveMs{6000};
    static inline std::atomic<int> keepAliveOffMs{30000};
    /// Where the keep-alive count starts, so that the first test comes soon.
    static inline std::atomic<int> keepAliveStartMs{5000};
    /// One second of the local settings' AutoHideTime.
    static inline std::atomic<int> autoHideSecondMs{1000};
    /// A second click of a button within this long is the first one's double.
    static inline std::atomic<int> clickGuardMs{501};
};

/// The panel's indicators.
enum Led { PowerLed = 0, TransmitLed = 1, SquelchReceiveLed = 2, MonitorReceiveLed = 3, AuxLed = 4, LedCount = 5 };

class CRadioPanelCore final : public nox::PropertyChangeListener {
public:
    using Clock = std::chrono::steady_clock;

    CRadioPanelCore(std::shared_ptr<CServerConnection> connection, CClientSettings& settings, PanelKey key);
    ~CRadioPanelCore();
    CRadioPanelCore(const CRadioPanelCore&) = delete;
    CRadioPanelCore& operator=(const CRadioPanelCore&) = delete;

    const PanelKey& key() const { return key_; }
    CServerConnection& connection() const { return *connection_; }
    const std::shared_ptr<CServerConnection>& sharedConnection() const { return connection_; }
    CRadioPanelDisplay& display() { return display_; }
    bool windowExists() const { return CRadioPanelHub::instance().attached(key_); }
    bool running() const { return running_.load(); }

    /// Queues an indicator change for the window; nothing without a window.
    void setLed(int led, bool on);
    /// The indicator states as the window last applied them.
    bool led(int led) const { return leds_[static_cast<std::size_t>(led)].load(); }
    void storeLed(int led, bool on) { leds_[static_cast<std::size_t>(led)].store(on); }
    /// Whether the PTT button takes presses (the radio is powered).
    void setPttEnabled(bool enabled) { pttEnabled_.store(enabled); }

    // The radio-data listener, on the link's threads under its state lock.
    void onSetDisplay(const nox::SerialGMFrontEmuGetDisplay& display) override;
    void onPropertiesChange(nox::RadioProperties& properties) override;
    void onSetSquelch(bool activated) override;
    void onSetPtt(bool on) override;

    /// The display colours for the indicators as they stand.
    void recolour(bool force = false);
    /// Colours the display for the transmit indicator's change.
    void colourForTransmit(bool on);
    /// Colours the display for a receive indicator's change.
    void colourForReceive();
    /// Row 0 and 1 of an offline radio.
    void showOffline();

    // Operator's actions, from the UI thread (PTT also from the polling thread).
    void sendKey(std::uint8_t code, bool press, bool release);
    void holdKey(int slot);
    void releaseHeldKey(int slot);
    bool keyHeld(int slot) const;
    void pressPtt();
    void releasePtt();
    bool pttRequested() const { return pttRequested_.load(); }
    bool pttOn() const { return pttOn_.load(); }
    /// Restores an auto-hidden panel and restarts its countdown.
    void wakePanel();
    /// The countdown of auto-hide in ms; 0 when not counting.
    int autoHideLeft() const { return autoHideLeft_.load(); }
    void stopAutoHide() { autoHideLeft_.store(0); }
    int keepAliveCount() const { return keepAlive_.load(); }

    /// Starts the polling thread.
    void startPolling();
    /// Ends the polling and PTT threads and waits for them: they wait only on the wake
    /// event, which this sets, so it returns within a cycle.
    void stopThreads();

private:
    bool applyProperties(nox::RadioProperties& properties);
    void applyLine(nox::RadioProperties& properties, nox::RadioProperty property, int offset);
    void applyIcons(nox::RadioProperties& properties);
    void blankDisplayLines(nox::RadioProperties& properties, int offset);
    int lineOffset() const;
    bool post(CRadioPanelHub::PanelCall call) const;

    void poll(std::stop_token stop);
    void readKeyboardLine(int line);
    void autoHideStep(int period);
    void keepAliveStep(int period);
    void advanceHeldKeys(int period);
    void startPttThread();
    void toggle();
    /// Waits on the wake event; false once it is set.
    bool sleep(std::chrono::milliseconds period);

    const std::shared_ptr<CServerConnection> connection_;
    CClientSettings& settings_;
    const PanelKey key_;
    CRadioPanelDisplay display_;

    std::atomic<bool> running_{false};
    std::array<std::atomic<bool>, LedCount> leds_{};
    std::atomic<bool> pttEnabled_{true};
    std::atomic<bool> radioTransmits_;
    std::atomic<bool> displayDataSeen_{false};
    std::atomic<int> keepAlive_{0};
    std::atomic<int> autoHideLeft_{0};
    bool blinkTransmit_ = false;  // the polling thread's own

    std::mutex listenerMutex_;  // property application, the squelch post
    std::array<std::uint8_t, 16> iconCells_;  // under listenerMutex_

    struct HeldKey {
        bool held = false;
        int leftMs = 0;
    };
    mutable std::mutex keysMutex_;
    std::array<HeldKey, kHeldKeys> held_{};

    // PTT: requests under pttMutex_, one toggle at a time under toggleMutex_.
    std::mutex pttMutex_;
    std::atomic<bool> pttRequested_{false};
    std::atomic<bool> pttOn_{false};
    std::atomic<int> pttThreadsRunning_{0};
    std::mutex toggleMutex_;
    Clock::time_point lastToggle_{};  // under toggleMutex_
    bool lineState_ = false;         // the polling thread's own

    // The wake event: set once, when the panel ends.
    std::mutex wakeMutex_;
    std::condition_variable wakeEvent_;
    bool woken_ = false;

    std::mutex threadsMutex_;  // guards the thread handles
    std::jthread polling_;
    struct PttThread {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<PttThread> pttThreads_;
};

}  // namespace orca::panel
