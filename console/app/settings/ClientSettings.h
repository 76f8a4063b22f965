#pragma once
// The settings of this PC, as opposed to those of each server: audio gain control
// and renderer, the dispatcher keyboards, the radio panels' behaviour and the
// program's start-up. They are the `Client` element of the settings file. The
// values are read by the panels' polling threads while the UI thread edits them,
// so each is a single atomic word.

#include "keyboard/FtdiDriver.h"
#include "keyboard/LptPort.h"
#include "keyboard/PortIo.h"
#include "keyboard/UsbKeyboardModule.h"

#include <pugixml.hpp>

#include <atomic>
#include <functional>
#include <memory>

class CClientSettings {
public:
    /// Status of Save and Load: 0 success, negative an XML call that failed.
    static constexpr int kOk = 0;
    static constexpr int kXmlError = -1;

    /// What the settings stand on; anything left empty is the real one.
    struct Hardware {
        std::unique_ptr<orca::keyboard::PortIo> portIo;
        std::unique_ptr<orca::keyboard::FtdiDriver> ftdi;
        /// Whether the outside renderer is present.
        std::function<bool()> outsideRenderer;
    };

    /// Opens both keyboards, prepares the outside renderer's settings and probes for it.
    explicit CClientSettings(Hardware hardware = {});
    /// Closes the USB keyboard, then the parallel port.
    ~CClientSettings();
    CClientSettings(const CClientSettings&) = delete;
    CClientSettings& operator=(const CClientSettings&) = delete;

    CLptPort& getLptPort() { return *lpt_; }
    const CLptPort& getLptPort() const { return *lpt_; }
    CUsbKeyboardModule& getUsbKeyboard() { return *usb_; }

    bool isOutsideRendererPresent() const { return outsideRendererPresent_; }
    /// Whether received audio goes to anything but the platform's renderer.
    bool isAudioRendererSet() const { return audioRenderer_ != 0; }

    int getAudioRenderer() const { return audioRenderer_; }
    int getMaxAGC() const { return maxAGC_; }
    int getAGC() const { return agc_; }
    int getMaxOutputAGC() const { return maxOutputAGC_; }
    int getOutputAGC() const { return outputAGC_; }
    int getAutoHide() const { return autoHide_; }
    int getAlwaysOnTop() const { return alwaysOnTop_; }
    int getPasswordEncryption() const { return passwordEncryption_; }
    int getAutoStart() const { return autoStart_; }
    int getStartMinimized() const { return startMinimized_; }
    int getAutoHideTime() const { return autoHideTime_; }

    void setAudioRenderer(int value) { audioRenderer_ = value < 0 ? 0 : value; }
    void setMaxAGC(int value) { maxAGC_ = value < 1 ? 1 : value; }
    void setAGC(int value) { agc_ = value; }
    void setMaxOutputAGC(int value) { maxOutputAGC_ = value < 1 ? 1 : value; }
    void setOutputAGC(int value) { outputAGC_ = value; }
    void setAutoHide(int value) { autoHide_ = value; }
    void setAlwaysOnTop(int value) { alwaysOnTop_ = value; }
    void setAutoHideTime(int value) { autoHideTime_ = value < 1 ? 1 : value; }
    void setPasswordEncryption(int value) { passwordEncryption_ = value; }
    void setAutoStart(int value) { autoStart_ = value; }
    void setStartMinimized(int value) { startMinimized_ = value; }

    /// Appends the `Client` element to `parent` with the values as attributes.
    int Save(pugi::xml_node parent) const;
    /// Reads a `Client` element; absent attributes keep or take their defaults.
    int Load(pugi::xml_node client);

    /// Writes the outside renderer's own settings when that renderer has a
    /// settings file; a missing file is not created.
    static void ConfigureReClockRenderer();

private:
    std::unique_ptr<CLptPort> lpt_;
    std::unique_ptr<CUsbKeyboardModule> usb_;
    bool outsideRendererPresent_ = false;
    std::atomic<int> audioRenderer_{1};
    std::atomic<int> maxAGC_{2};
    std::atomic<int> agc_{1};
    std::atomic<int> maxOutputAGC_{2};
    std::atomic<int> outputAGC_{1};
    std::atomic<int> autoHide_{0};
    std::atomic<int> alwaysOnTop_{1};
    std::atomic<int> passwordEncryption_{0};
    std::atomic<int> autoStart_{0};
    std::atomic<int> startMinimized_{0};
    std::atomic<int> autoHideTime_{30};
};
