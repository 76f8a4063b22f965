/*
 * Puts a real panel window in front of an emulated gateway and reads back what that gateway
 * received. The constructor prepares settings and emulator, logs in over the link and then calls
 * open(), which needs an idle connection; the destructor takes the window down and waits for its
 * closing. The query methods filter the emulator's log, so they report what the panel sent, not
 * what it shows.
 */
#include "PanelTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "wire/RecordLayouts.h"

namespace orca::test {

PanelRig::PanelRig(Options opts) : options(std::move(opts)) {
    settings = std::make_unique<CClientSettings>(keyboards.hardware());
    settings->setAlwaysOnTop(0);
    emulator().updateConfig([&](nox::gateway::GatewayConfig& c) {
        c.radioModelId = static_cast<std::uint16_t>(options.model);
        // The test's own hook runs after the defaults, so it can replace them; the server hook
        // below works the same way.
        if (options.gateway) options.gateway(c);
    });
    CServerSettings server = link.settingsFor(nox::test::UserLogin, nox::test::UserPassword);
    server.Volume = 80;
    server.LPTBit = -1;
    if (options.server) options.server(server);
    link.makeConnection(server);
    link.loginUser();
    open();
    // A failed ASSERT in open() leaves only open(), so the constructor has to check for itself
    // that there is a window.
    if (!window) {
        throw std::runtime_error("the panel could not be opened");  // fails the test, which cannot go on
    }
}

PanelRig::~PanelRig() { destroyPanel(); }

void PanelRig::open() {
    ASSERT_EQ(connection().getManager().getStateId(), nox::Idle)
        << "messages " << testing::PrintToString(link.messages.ids()) << " sessions " << emulator().sessions()
        << " received " << testing::PrintToString(link.received());
    // The callback keeps a pointer to this rig, so the window must not outlive it.
    window = CDefaultRadioPanelDialog::CreatePanel(
        link.sharedConnection(), *settings, [this](int key) { functionKeys.push_back(key); }, nullptr);
    ASSERT_NE(window, nullptr);
    window->show();
    if (options.radioOn) {
        ASSERT_TRUE(waitFor([this] { return window->Led(panel::PowerLed); })) << "the radio never reported power; the gateway got " << testing::PrintToString(link.received());
    }
}

std::vector<nox::Packet> PanelRig::receivedOf(std::int32_t type) {
    std::vector<nox::Packet> out;
    for (const nox::Packet& p : link.emulator().received()) {
        if (p.header.type == type) out.push_back(p);
    }
    return out;
}

std::vector<int> PanelRig::pttRequests() {
    std::vector<int> states;
    for (const nox::Packet& p : receivedOf(nox::RecordType::SetPtt)) {
        // -1 is a query for the current state, not a request to change it.
        const int state = nox::wire::decodeBody<nox::SetPtt>(p).state;
        if (state != -1) states.push_back(state);  // -1 only asks
    }
    return states;
}

std::vector<std::chrono::steady_clock::time_point> PanelRig::pttTimes() {
    std::vector<std::chrono::steady_clock::time_point> times;
    for (const nox::gateway::ReceivedRecord& r : emulator().receivedRecords()) {
        // Same filter as pttRequests(), so over the same log the entries of both lists match by
        // index.
        if (r.record.header.type == nox::RecordType::SetPtt && nox::wire::decodeBody<nox::SetPtt>(r.record).state != -1)
            times.push_back(r.at);
    }
    return times;
}

bool PanelRig::sendRadioAvailable(bool available) {
    std::uint32_t pins = 0;
    emulator().updateConfig([&](nox::gateway::GatewayConfig& c) {
        // Only bit 0x800 changes. The new pins are kept in the configuration as well as sent, so
        // the emulator's state agrees with its notice.
        c.gpioPins = available ? (c.gpioPins | 0x800u) : (c.gpioPins & ~0x800u);
        pins = c.gpioPins;
    });
    return emulator().sendNotice(
        nox::wire::makePacket(nox::RecordType::AsyncGpioChanged, nox::AsyncGpioChanged{pins, 0xFFFFFFFFu}));
}

void PanelRig::destroyPanel() {
    // Runs in the destructor's body too, before the members the panel uses are destroyed.
    window.reset();
    EXPECT_TRUE(CDefaultRadioPanelDialog::WaitForClosings(20s));
}

}  // namespace orca::test
