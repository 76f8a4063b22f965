#pragma once
// The front panel of the radio behind one plainly connected server: its display,
// indicators, keys, PTT, squelch, aux and power buttons and volume knob.

#include "NoxModuleDialog.h"

#include <QIcon>
#include <QPointer>
#include <QRect>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>

class CClientSettings;
class CMatrixStatic;
class CRadioPanelButton;
class CServerConnection;
class QDial;
class QLabel;
class QToolButton;

namespace orca::panel {
class CRadioPanelCore;
}

class CDefaultRadioPanelDialog : public CNoxModuleDialog {
    Q_OBJECT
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

    /// Waits until the closing work of every panel gone so far has ended (it takes the
    /// panels off their links, which may wait for a request in progress); false when
    /// `bound` ran out first. The exit road calls it before the connections go.
    static bool WaitForClosings(std::chrono::milliseconds bound);

    // Read-outs for the document and tests.
    orca::panel::CRadioPanelCore& Core() { return *core_; }
    CMatrixStatic* Display() const { return display_; }
    /// The indicator's state as shown.
    bool Led(int led) const;
    /// The number of radio keys this radio shows.
    int ShownKeys() const { return shownKeys_; }
    /// Whether the operator has closed the panel (it is hidden and logging off).
    bool IsClosed() const { return closed_; }

    // What the panel's threads and the link's callbacks queue for the window.
    void OnSetLed(int led, bool on);
    void OnSquelchReport(bool activated);
    void OnStatusText(const QString& text);
    void OnBeep(int type);
    void OnConnectionBroken();
    void OnShow(int showCommand);
    void ShowPtt(bool on);
    /// Restores the panel unless a screen saver runs.
    void RestoreUnlessScreenSaver();

protected:
    CDefaultRadioPanelDialog(std::shared_ptr<CServerConnection> connection, CClientSettings& settings,
                             FunctionKeyHandler onFunctionKey);

    bool OnInitDialog() override;
    QWidget* CreateControl(const orca::DialogControl& control, QWidget* parent) override;
    void OnOK() override {}
    void OnCancel() override {}
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void setVisible(bool visible) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class CRadioPanelButton;
    void place();
    bool loadIcons();
    void layOutKeys();
    void layOutMotorola(int& excessLeft, int& excessRight);
    void hideMissingKeys();
    void setKeypadExpanded(bool expanded);
    void applyPowerLook(bool powered);
    void paintLed(int led);

    void onLeftPress(QPoint point);
    void onLeftRelease();
    void onKeyDown(int virtualKey, bool repeat);
    void onKeyUp(int virtualKey);
    /// Lets go of every key the keyboard holds, as their key-ups would.
    void releaseKeyboard();
    void applySquelch();
    void applyAux();
    void applyPower();
    void applyVolume();
    void stepKnob(int steps);
    void storePlacement();
    /// Takes the panel off its link on a thread of its own; `logOff` queues a disconnect.
    void startClosing(bool logOff);
    bool privileged() const;

    QWidget* item(int id) const;
    QToolButton* button(int id) const;
    QIcon icon(int id) const;

    std::shared_ptr<orca::panel::CRadioPanelCore> core_;
    CClientSettings& settings_;
    FunctionKeyHandler onFunctionKey_;

    CMatrixStatic* display_ = nullptr;
    QDial* knob_ = nullptr;
    std::map<int, QIcon> icons_;
    std::array<QRect, 45> slotRects_{};
    std::array<bool, 5> previousLeds_{};
    int shownKeys_ = 0;
    bool initialised_ = false;
    bool keyDown_ = false;
    std::set<int> keyboardHeld_;  // virtual keys down on the keyboard
    bool keyboardPtt_ = false;
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastSquelchClick_{}, lastAuxClick_{}, lastPowerClick_{};
    bool keepLink_ = false;
    bool closed_ = false;
    bool closingStarted_ = false;
};
