#pragma once
// A window that shows, side by side, what the parallel-port and the USB dispatcher
// keyboards read: each line as a box, filled while pressed, and whether each
// keyboard works. A worker reads both keyboards, so the UI thread never waits on
// USB; it posts its readings to the window. One tester exists at a time.

#include "NoxModuleDialog.h"
#include "keyboard/UsbKeyboardModule.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

class CClientSettings;

class CKeyboardTesterDialog : public CNoxModuleDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 226;
    /// How often the worker reads the keyboards.
    static constexpr std::chrono::milliseconds kReadPeriod{100};
    /// The boxes and labels of each keyboard's group, enabled while it works.
    static constexpr std::array<int, 20> kPortGroup{1066,  1067,  1068,  1069,  1070,  1071,  1072,
                                                    1073,  1074,  30004, 30005, 30010, 30011, 30012,
                                                    30013, 30014, 30015, 30016, 30017, 30018};
    static constexpr std::array<int, 18> kUsbGroup{1075,  1076,  1077,  1078,  1079,  1080,  1081,  1082,  30022,
                                                   30023, 30030, 30031, 30032, 30033, 30034, 30035, 30036, 30037};

    /// What the worker read in one pass.
    struct Reading {
        std::uint16_t port = 0xFFFF;  ///< data | status << 8
        CUsbKeyboardModule::Reading usb;
    };

    /// Shows the tester modeless, or brings the open one forward.
    static CKeyboardTesterDialog* Open(QWidget* mainWindow, CClientSettings& settings);
    /// The open tester, or null.
    static CKeyboardTesterDialog* Current();

    ~CKeyboardTesterDialog() override;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    CKeyboardTesterDialog(QWidget* parent, CClientSettings& settings);

    void run(std::stop_token stop);
    void stopWorker();
    void ended();
    void apply(const Reading& reading);
    void refreshPort(std::uint16_t reading, bool forced);
    void refreshUsb(const CUsbKeyboardModule::Reading& usb, bool forced);
    void showLines(int firstBox, int count, unsigned pressedMask);
    template <std::size_t N>
    void enableControls(const std::array<int, N>& ids, bool enabled);
    void setText(int id, const QString& text);

    CClientSettings& m_settings;
    std::mutex m_wakeMutex;
    std::condition_variable_any m_wake;
    std::jthread m_worker;
    bool m_forced = true;  ///< the first reading redraws everything
    int m_shownData = -1;
    int m_shownBusy = -1;
    int m_shownKeys = -1;
    std::optional<bool> m_portPresent;
    std::optional<bool> m_usbRead;
};
