#pragma once
// A radio panel built as the document builds it, on a real server connection logged
// in to the gateway emulator with the library's own link set-up, beside fake
// dispatcher keyboards and a recorder of the function keys it passes on.

#include "ConnectionTestSupport.h"
#include "ConsoleTestSupport.h"
#include "KeyboardFakes.h"
#include "panel/DefaultRadioPanelDialog.h"
#include "panel/RadioPanelCore.h"
#include "settings/ClientSettings.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace orca::test {

using namespace std::chrono_literals;

/// The panel's periods for a test, put back afterwards.
class PanelTimingsFor {
public:
    PanelTimingsFor() {
        using T = panel::PanelTimings;
        for (std::atomic<int>* value : {&T::pollMs, &T::holdMs, &T::pttGapMs, &T::keepAliveMs, &T::keepAliveOffMs,
                                        &T::keepAliveStartMs, &T::autoHideSecondMs, &T::clickGuardMs}) {
            saved_.emplace_back(value, value->load());
        }
        // Short cycles, and the first keep-alive (which asks for the radio's data) soon.
        T::pollMs = 20;
        T::keepAliveStartMs = T::keepAliveMs.load() - 100;
    }
    ~PanelTimingsFor() {
        for (const auto& [value, old] : saved_) value->store(old);
    }
    PanelTimingsFor(const PanelTimingsFor&) = delete;
    PanelTimingsFor& operator=(const PanelTimingsFor&) = delete;

private:
    std::vector<std::pair<std::atomic<int>*, int>> saved_;
};

/// Waits for `condition` with the UI thread's events running.
inline bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound = 10s) {
    return QTest::qWaitFor(condition, static_cast<int>(bound.count()));
}

struct PanelRig {
    struct Options {
        nox::RadioType model = nox::RadioType::GM380;
        std::function<void(nox::gateway::GatewayConfig&)> gateway = {};  ///< changes before the login
        std::function<void(CServerSettings&)> server = {};           ///< the server's settings
        bool radioOn = true;  ///< wait for the radio's power report
    };

    PanelRig() : PanelRig(Options{}) {}
    explicit PanelRig(Options options);
    ~PanelRig();

    CDefaultRadioPanelDialog& panel() { return *window; }
    CServerConnection& connection() { return link.connection(); }
    nox::gateway::GatewayEmulator& emulator() { return link.emulator(); }
    panel::CRadioPanelCore& core() { return window->Core(); }

    /// Builds the panel on the logged-in connection and shows it.
    void open();
    /// The records of `type` the gateway received since the last clear.
    std::vector<nox::Packet> receivedOf(std::int32_t type);
    /// Says by the gateway's GPIO notice whether the radio is there (its line 0x800).
    bool sendRadioAvailable(bool available);
    /// Destroys the panel and waits until its closing work has ended.
    void destroyPanel();
    /// A control of the panel.
    QWidget* item(int id) { return window->GetDlgItem(id); }
    /// The keys the emulated radio took so far.
    std::vector<nox::gateway::FrontPanelKey> keysPressed() { return emulator().config().keysPressed; }
    /// The states the gateway was asked to key, in order (queries left out).
    std::vector<int> pttRequests();
    /// When the gateway read each of them.
    std::vector<std::chrono::steady_clock::time_point> pttTimes();

    PanelTimingsFor timings;
    nox::test::ConnectionRig link{nox::test::ConnectionRig::Options{.librarySetUp = true}};
    FakeKeyboards keyboards;
    std::unique_ptr<CClientSettings> settings;
    std::vector<int> functionKeys;
    std::unique_ptr<CDefaultRadioPanelDialog> window;
    Options options;
};

}  // namespace orca::test
