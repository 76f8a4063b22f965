/*
 * Shows one radio link as a window with display, lamps, keys, knob and push-to-talk, and passes
 * the operator's mouse and keyboard input on to the link. CreatePanel registers the listeners and
 * the panel with the hub, then creates the window; OnInitDialog lays out the controls and starts
 * polling as its last step. Reports from the link come in through OnSetLed and its neighbours and
 * change the look, while applySquelch, applyAux, applyPower and applyVolume send commands. core_
 * is shared, so it can outlive the window while the hub finishes the log-off.
 */
#include "DefaultRadioPanelDialog.h"

#include "MatrixStatic.h"
#include "NoxModule.h"
#include "ServerConnection.h"
#include "panel/DefaultRadioPanelListeners.h"
#include "panel/RadioPanelButton.h"
#include "panel/RadioPanelCore.h"
#include "panel/ScreenSaver.h"
#include "settings/ClientSettings.h"

#include "nox/VoIPReceiver.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDial>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QToolButton>

#include <algorithm>

using namespace orca::panel;

namespace {

constexpr int kTemplate = 146;
constexpr int kIconSize = 16;
constexpr int kShowMinimised = 6;
constexpr int kShowRestore = 9;
constexpr int kOnText = 191, kOffText = 192;

// Icons.
constexpr int kLedOff = 149, kLedMonitor = 147, kLedPower = 150, kLedTransmit = 151, kLedSquelch = 148,
              kLedAux = 216;
constexpr int kIconOff = 218, kIconAux = 219, kIconAuxOn = 220, kIconPtt = 157, kIconPttOn = 156,
              kIconSquelch = 155, kIconMonitor = 158;

struct KeyIcon {
    int control;
    int icon;
};
constexpr KeyIcon kKenwoodIcons[] = {{1047, 198}, {1049, 199}, {1057, 201}, {1060, 200}, {1050, 203}, {1056, 204}};
constexpr KeyIcon kMotorolaIcons[] = {{1050, 207}, {1056, 212}, {1051, 211}, {1054, 209}, {1052, 210}, {1053, 208}};

// Slots of the template's controls that the layout moves.
constexpr int kPttSlot = 29;
constexpr int kLastLayoutSlot = 34;
constexpr int kLastRightSlot = 32;
constexpr int kKeypadShift = 16;  // the Kenwood keypad sits lower
constexpr int kWindowMargin = 4;

constexpr int kFunctionKeyLeft1 = 1047, kFunctionKeyLeft2 = 1049, kFunctionKeyRight1 = 1057,
              kFunctionKeyRight2 = 1060;
constexpr int kKeyStar = 1046, kKeyZero = 1035, kKeySeven = 1028;

// A slot is the position of a control in kSlotControls, and the first kRadioKeys slots are the
// radio's own keys. An unknown id gives -1, which isRadioKey must rule out before it compares.
int slotOf(int controlId) {
    const auto found = std::find(kSlotControls.begin(), kSlotControls.end(), controlId);
    return found == kSlotControls.end() ? -1 : static_cast<int>(found - kSlotControls.begin());
}

bool isRadioKey(int controlId) {
    const int slot = slotOf(controlId);
    return slot >= 0 && slot < kRadioKeys;
}

void moveBy(QWidget* w, int dx, int dy) {
    if (w != nullptr) w->move(w->pos() + QPoint(dx, dy));
}

void growRight(QWidget* w, int dw) {
    if (w != nullptr) w->resize(w->width() + dw, w->height());
}

}  // namespace

// ---------------------------------------------------------------------------------
// Making and ending the panel.

std::unique_ptr<CDefaultRadioPanelDialog> CDefaultRadioPanelDialog::CreatePanel(
    std::shared_ptr<CServerConnection> connection, CClientSettings& settings, FunctionKeyHandler onFunctionKey,
    QWidget* parent) {
    if (!connection) {
        return nullptr;
    }
    std::unique_ptr<CDefaultRadioPanelDialog> panel(
        new CDefaultRadioPanelDialog(connection, settings, std::move(onFunctionKey)));
    const PanelKey key = panel->core_->key();
    // The state listeners are given the panel's key instead of a pointer to it, so they hold
    // nothing that dangles once the window is destroyed.
    connection->addStateListener(nox::Disconnected, std::make_unique<CDisconnectedDefaultRadioPanelListener>(key));
    connection->addStateListener(nox::Idle, std::make_unique<CIdleDefaultRadioPanelListener>(key));
    connection->addStateListener(nox::Receiving, std::make_unique<CReceivingDefaultRadioPanelListener>(key));
    connection->addStateListener(nox::Sending, std::make_unique<CSendingDefaultRadioPanelListener>(key));
    // The link gets a raw pointer to the core. It must stay valid until startClosing has removed
    // it, which is why the closing task holds a share of the core.
    connection->addListener(panel->core_.get());
    CRadioPanelHub::instance().attach(key, panel.get());
    // initialised_ is set near the end of OnInitDialog, so testing it also catches a window that
    // was created while its initialisation stopped early.
    if (!panel->Create(kTemplate, parent) || !panel->initialised_) {
        // The link stays as it is, without a window.
        panel->KeepLinkOnDestroy();
        // Returning destroys the panel, and its destructor then detaches it from the hub and
        // removes the core from the link without disconnecting.
        return nullptr;
    }
    panel->setWindowTitle(QStringLiteral("%1: %2").arg(connection->getDeviceName(), connection->getLogin()));
    return panel;
}

CDefaultRadioPanelDialog::CDefaultRadioPanelDialog(std::shared_ptr<CServerConnection> connection,
                                                   CClientSettings& settings, FunctionKeyHandler onFunctionKey)
    : CNoxModuleDialog(kTemplate),
      settings_(settings),
      onFunctionKey_(std::move(onFunctionKey)) {
    // Read before the next statement moves the connection away. Inside that call the order in
    // which arguments are evaluated is not fixed, so the pointer might already be empty.
    const std::uint64_t id = connection->getId();
    core_ = std::make_shared<CRadioPanelCore>(std::move(connection), settings, CRadioPanelHub::instance().newKey(id));
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt reports mouse moves only while a button is down, and passing the
    // pointer over the panel would not wake it.
    setMouseTracking(true);
}

// Serves a panel that closeEvent has already shut as well as one destroyed while open. closed_ and
// closingStarted_ keep the first kind from storing its place or ending the link a second time. The
// catch-all is needed because an exception that leaves a destructor ends the program.
CDefaultRadioPanelDialog::~CDefaultRadioPanelDialog() {
    try {
        if (!closed_) {
            storePlacement();
        }
        CRadioPanelHub::instance().detach(core_->key());
        // The core may live on in the closing task after this window's widgets are gone, so it has
        // to let go of the display here.
        core_->display().attach(nullptr);
        core_->stopThreads();
        if (!closingStarted_) {
            if (!keepLink_) {
                core_->connection().setBusy(true);
            }
            startClosing(!keepLink_);
        }
    } catch (...) {
    }
}

void CDefaultRadioPanelDialog::KeepLinkOnDestroy() { keepLink_ = true; }

bool CDefaultRadioPanelDialog::WaitForClosings(std::chrono::milliseconds bound) {
    return CRadioPanelHub::instance().waitForClosings(bound);
}

// Hands the end of the link to the hub, so that the window need not wait for the disconnect. The
// task captures its own share of the core and nothing of the dialog, which may be destroyed before
// the task runs. With logOff false the listener is removed and the link stays connected.
void CDefaultRadioPanelDialog::startClosing(bool logOff) {
    closingStarted_ = true;
    CRadioPanelHub::instance().adoptClosing([core = core_, logOff]() mutable {
        CServerConnection& connection = core->connection();
        connection.removeListener(core.get());
        if (logOff) {
            connection.disconnect();
        }
        // Takes the link's state lock: a call to the listener that began before its
        // removal has ended once this returns, and only then may the listener go.
        connection.clearRadioProperties();
        // Gives up the task's share at a known point, after the wait above, instead of whenever
        // the hub destroys the closure. The lambda is mutable for this reset.
        core.reset();
    });
}

void CDefaultRadioPanelDialog::closeEvent(QCloseEvent* event) {
    // Qt is told not to close the window; the steps below hide it and shut it down while the
    // object stays alive for its owner.
    event->ignore();
    if (closed_) {
        return;
    }
    // Must come before hide(), because storePlacement ignores a window that is not visible.
    storePlacement();
    // Set before the rest of the shutdown, so that a knob change still waiting in the event queue
    // finds it and sends no volume.
    closed_ = true;
    core_->connection().setBusy(true);
    CRadioPanelHub::instance().detach(core_->key());
    core_->display().attach(nullptr);
    core_->stopThreads();
    // Keys and push-to-talk held from the keyboard are let go while the core is still registered
    // with the link, before startClosing has it removed.
    releaseKeyboard();
    hide();
    startClosing(true);
}

void CDefaultRadioPanelDialog::setVisible(bool visible) {
    // A closed panel stays hidden until the document destroys it.
    if (closed_ && visible) {
        return;
    }
    CNoxModuleDialog::setVisible(visible);
}

// ---------------------------------------------------------------------------------
// The window.

QWidget* CDefaultRadioPanelDialog::CreateControl(const orca::DialogControl& c, QWidget* parent) {
    QWidget* made = nullptr;
    if (c.id == control::kDisplay) {
        display_ = new CMatrixStatic(parent);
        made = display_;
    } else if (c.id == control::kKnob) {
        knob_ = new QDial(parent);
        made = knob_;
    } else if (c.id == control::kPowerLed || c.id == control::kTransmitLed || c.id == control::kReceiveLed ||
               c.id == control::kAuxLed) {
        auto* led = new QLabel(parent);
        led->setAlignment(Qt::AlignCenter);
        made = led;
    } else if (c.id == control::kSquelch || c.id == control::kAux || c.id == control::kOff) {
        auto* toggle = new QToolButton(parent);
        // Qt flips a checkable button before it emits clicked, so the apply methods read
        // isChecked() as the state the operator wants, not the one being left.
        toggle->setCheckable(true);
        toggle->setText(c.text);
        toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        made = toggle;
    } else if (isRadioKey(c.id) || c.id == control::kPtt) {
        auto* key = new CRadioPanelButton(this, parent);
        key->setText(c.text);
        key->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        if (c.id == control::kPtt) {
            key->setCheckable(true);
            key->SetCheckedByPanelOnly(true);
        }
        made = key;
    } else if (c.id == control::kStatus) {
        // One line: a long name is elided, whole in its tooltip.
        auto* status = new QLabel(parent);
        status->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        status->setTextFormat(Qt::PlainText);
        made = status;
    } else if (c.id == control::kExpand || c.id == control::kCollapse) {
        auto* arrow = new QToolButton(parent);
        arrow->setText(c.text);
        made = arrow;
    }
    if (made != nullptr) {
        // The panel itself takes the keyboard.
        made->setFocusPolicy(Qt::NoFocus);
    }
    return made;
}

QWidget* CDefaultRadioPanelDialog::item(int id) const { return GetDlgItem(id); }

// Gives null for a missing control and also for one that is no QToolButton, which lets
// OnInitDialog test both with one comparison.
QToolButton* CDefaultRadioPanelDialog::button(int id) const { return qobject_cast<QToolButton*>(GetDlgItem(id)); }

QIcon CDefaultRadioPanelDialog::icon(int id) const {
    const auto found = icons_.find(id);
    if (found != icons_.end()) {
        return found->second;
    }
    return GetNoxModule().LoadLangIcon(id, kIconSize, kIconSize);
}

// Loads the lamp pictures ahead, since paintLed needs them at each change; icon() falls back to
// loading other pictures on demand. One missing lamp picture makes the whole initialisation fail.
bool CDefaultRadioPanelDialog::loadIcons() {
    for (const int id : {kLedOff, kLedMonitor, kLedPower, kLedTransmit, kLedSquelch, kLedAux}) {
        QIcon loaded = GetNoxModule().LoadLangIcon(id, kIconSize, kIconSize);
        if (loaded.isNull()) {
            return false;
        }
        icons_[id] = loaded;
    }
    return true;
}

bool CDefaultRadioPanelDialog::OnInitDialog() {
    if (display_ == nullptr || knob_ == nullptr) {
        return false;
    }
    // The controls of the template, each as the panel uses it.
    for (const int id : {control::kPtt, control::kSquelch, control::kAux, control::kOff, control::kExpand,
                         control::kCollapse}) {
        // Later code uses these buttons without a null test, so a template that lacks one has to
        // be refused here. The loop below does the same for the radio keys.
        if (button(id) == nullptr) {
            return false;
        }
    }
    for (int slot = 0; slot < kRadioKeys; ++slot) {
        if (button(kSlotControls[static_cast<std::size_t>(slot)]) == nullptr) {
            return false;
        }
    }

    // Display.
    core_->display().attach(display_);
    core_->display().colour(false, false, true);

    // Knob: every change is applied once the event loop comes round.
    knob_->setRange(0, 100);
    knob_->setNotchesVisible(true);
    // Set before valueChanged is connected, so this starting position is not sent to the link as a
    // volume.
    knob_->setValue(100);
    connect(knob_, &QDial::valueChanged, this, [this] { applyVolume(); }, Qt::QueuedConnection);

    if (!loadIcons()) {
        return false;
    }
    for (int led = 0; led < LedCount; ++led) {
        paintLed(led);
    }
    layOutKeys();

    if (settings_.getAlwaysOnTop() != 0) {
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    const int volume = core_->connection().getVolume();
    // A stored volume above the knob's maximum leaves the knob at 100 and sends nothing.
    if (volume <= knob_->maximum()) {
        // Blocks valueChanged for this one step. Otherwise the queued connection would apply the
        // same volume again after the direct call below.
        const QSignalBlocker quiet(knob_);
        knob_->setValue(volume);
        applyVolume();
    }

    // Recorded once the layout is final and before keys are hidden. onLeftPress tests clicks
    // against these rectangles, and event() puts the controls back to them, so a control moved
    // later would no longer match.
    for (std::size_t slot = 0; slot < kSlotControls.size(); ++slot) {
        if (QWidget* w = item(kSlotControls[slot])) {
            slotRects_[slot] = w->geometry();
        }
    }
    hideMissingKeys();
    setKeypadExpanded(false);
    // Needs the window's final size, which setKeypadExpanded has just fixed, to judge whether the
    // stored position fits on a screen.
    place();

    // Until the radio reports power, the panel shows it switched off.
    applyPowerLook(false);

    connect(button(control::kSquelch), &QToolButton::clicked, this, [this] { applySquelch(); });
    connect(button(control::kAux), &QToolButton::clicked, this, [this] { applyAux(); });
    connect(button(control::kOff), &QToolButton::clicked, this, [this] { applyPower(); });
    connect(button(control::kExpand), &QToolButton::clicked, this, [this] { setKeypadExpanded(true); });
    connect(button(control::kCollapse), &QToolButton::clicked, this, [this] { setKeypadExpanded(false); });
    // Starts after the held keys, which onLeftPress and onLeftRelease handle as separate press and
    // release. The remaining keys send their code once for each click. code is captured by value
    // because it ends with the loop pass.
    for (int slot = kHeldKeys; slot < kRadioKeys; ++slot) {
        const std::uint8_t code = kSlotKeyCodes[static_cast<std::size_t>(slot)];
        connect(button(kSlotControls[static_cast<std::size_t>(slot)]), &QToolButton::clicked, this, [this, code] {
            core_->sendKey(code, true, true);
            core_->wakePanel();
        });
    }

    // Must be true before polling starts, since OnSetLed drops each report that arrives while it
    // is false.
    initialised_ = true;
    core_->startPolling();
    return true;
}

void CDefaultRadioPanelDialog::place() {
    const QPoint stored(core_->connection().getWindowPosX(), core_->connection().getWindowPosY());
    const QRect wanted(stored, size());
    // The whole window has to fit on one screen. On a screen 1920 wide, a 400 wide window stored
    // at x = 1700 would end beyond the edge, so it is centred on the primary screen. A negative
    // coordinate leads there too.
    if (stored.x() >= 0 && stored.y() >= 0) {
        for (const QScreen* screen : QGuiApplication::screens()) {
            if (screen->geometry().contains(wanted)) {
                move(stored);
                return;
            }
        }
    }
    // Not on any screen now (a monitor that went, say): on the primary one, in reach.
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        const QRect area = primary->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

bool CDefaultRadioPanelDialog::privileged() const { return (core_->connection().getRadioControlPriv() & 1u) != 0; }

void CDefaultRadioPanelDialog::layOutKeys() {
    const int producer = core_->connection().getProducerId();
    // Counts the shown slots from slot 0 and so serves as the upper bound in later loops: all of
    // them for Kenwood, one fewer for Motorola, none for another producer or without the control
    // privilege.
    shownKeys_ = !privileged() ? 0 : producer == kKenwood ? kRadioKeys : producer == kMotorola ? kRadioKeys - 1 : 0;

    button(control::kOff)->setIcon(icon(kIconOff));
    button(control::kAux)->setIcon(icon(kIconAux));
    button(control::kPtt)->setIcon(icon(kIconPtt));
    button(control::kSquelch)->setIcon(icon(kIconSquelch));

    if (producer == kKenwood) {
        for (const KeyIcon& k : kKenwoodIcons) {
            button(k.control)->setIcon(icon(k.icon));
        }
        for (int slot = kFirstKeypadColumnSlot; slot < kRadioKeys; ++slot) {
            moveBy(item(kSlotControls[static_cast<std::size_t>(slot)]), 0, kKeypadShift);
        }
    } else if (producer == kMotorola) {
        int excessLeft = 0, excessRight = 0;
        layOutMotorola(excessLeft, excessRight);
    }
    if (shownKeys_ == 0) {
        // The buttons fill the space of the function keys that are not there.
        moveBy(knob_, 22, -10);
        for (const int id : {control::kPtt, control::kSquelch, control::kAux}) {
            QWidget* w = item(id);
            // Widens to the left and keeps the right edge: x = 133 with width 67 becomes x = 100
            // with width 100, both ending at 200.
            w->setGeometry(w->x() - 33, w->y(), w->width() + 33, w->height());
        }
    }
}

// Fits the Motorola panel to its key captions. It measures how far they outgrow the template,
// widens the function keys, spreads the lamps, places F1 to F3 and only then shifts the other
// slots. The two results stay as the caller set them, at 0, when no captions are taken from the
// link.
void CDefaultRadioPanelDialog::layOutMotorola(int& excessLeft, int& excessRight) {
    QFont captionFont(QStringLiteral("Microsoft Sans Serif"));
    captionFont.setPixelSize(13);
    captionFont.setWeight(QFont::Normal);
    captionFont.setStyleHint(QFont::SansSerif);
    const QFontMetrics metrics(captionFont);
    const int base = metrics.horizontalAdvance(QStringLiteral("P2"));

    const std::array<int, 4> keys = {kFunctionKeyLeft1, kFunctionKeyLeft2, kFunctionKeyRight1, kFunctionKeyRight2};
    const auto buttons = core_->connection().getPanelButtons();
    std::array<QString, 4> captions = {QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3"),
                                       QStringLiteral("P4")};
    // With fewer than four named buttons, or no keys shown, the captions stay P1 to P4 and nothing
    // is widened. Otherwise a name missing from the list leaves its key blank.
    if (buttons.size() >= 4 && shownKeys_ > 0) {
        for (QString& caption : captions) {
            const auto named = std::find_if(buttons.begin(), buttons.end(),
                                            [&](const auto& b) { return b.first == caption; });
            caption = named != buttons.end() ? named->second : QString();
        }
        // The excess is the widest caption of the pair less the width of "P2". With a base of 14
        // and captions 40 and 22 wide it is 26. Including base in the maximum keeps it from going
        // negative.
        excessLeft = std::max({base, metrics.horizontalAdvance(captions[0]), metrics.horizontalAdvance(captions[1])}) - base;
        excessRight =
            std::max({base, metrics.horizontalAdvance(captions[2]), metrics.horizontalAdvance(captions[3])}) - base;
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        button(keys[i])->setText(captions[i]);
    }
    growRight(item(kFunctionKeyLeft1), excessLeft);
    growRight(item(kFunctionKeyLeft2), excessLeft);
    growRight(item(kFunctionKeyRight1), excessRight);
    growRight(item(kFunctionKeyRight2), excessRight);
    growRight(item(control::kLeftLine), excessLeft);
    growRight(item(control::kRightLine), excessRight);
    const std::array<std::pair<int, int>, 4> lamps = {std::pair{control::kPowerLed, control::kPowerLabel},
                                                      {control::kTransmitLed, control::kTransmitLabel},
                                                      {control::kReceiveLed, control::kReceiveLabel},
                                                      {control::kAuxLed, control::kAuxLabel}};
    for (std::size_t i = 0; i < lamps.size(); ++i) {
        // Spreads the four lamps evenly over the added width, at its odd eighths: an excess of 16
        // moves them by 2, 6, 10 and 14 pixels. Each label moves with its lamp, and the division
        // drops fractions.
        const int shift = static_cast<int>(2 * i + 1) * excessLeft / 8;
        moveBy(item(lamps[i].first), shift, 0);
        moveBy(item(lamps[i].second), shift, 0);
    }

    // The keypad column's keys become F1 to F3 in a row under "*", "0" and "#".
    QWidget* star = item(kKeyStar);
    // The grid spacing is taken from keys already in place, so F1 to F3 line up with it. With "*"
    // at (100, 200), "7" at y = 170 and "0" at x = 140 the pitches are 30 and 40, and F3 lands at
    // (180, 230).
    const int rowPitch = star->y() - item(kKeySeven)->y();
    const int columnPitch = item(kKeyZero)->x() - star->x();
    const std::array<int, 3> column = {1038, 1040, 1042};
    for (std::size_t i = 0; i < column.size(); ++i) {
        QWidget* key = item(column[i]);
        button(column[i])->setText(QStringLiteral("F%1").arg(i + 1));
        key->setGeometry(star->x() + static_cast<int>(i) * columnPitch, star->y() + rowPitch, star->width(),
                         star->height());
    }
    moveBy(item(control::kCollapse), -columnPitch, 0);
    // These keys show no text; their meaning comes from the icons set at the end of this method.
    for (const int id : {1051, 1052, 1053, 1054}) {
        button(id)->setText(QString());
    }

    if (excessLeft + excessRight > 0) {
        // Slots 0 and 1 keep their place while the later ones make room for the wider left keys.
        // This waits until F1 to F3 have been placed from the unshifted "*" key, so that a slot in
        // the range moves only once for this excess.
        for (int slot = 2; slot <= kLastLayoutSlot; ++slot) {
            moveBy(item(kSlotControls[static_cast<std::size_t>(slot)]), excessLeft, 0);
        }
        // Adds to the first shift: a slot covered by both loops moves by excessLeft + excessRight,
        // because both widened pairs push it to the right.
        for (int slot = kFirstKeypadColumnSlot; slot <= kLastRightSlot; ++slot) {
            moveBy(item(kSlotControls[static_cast<std::size_t>(slot)]), excessRight, 0);
        }
    }
    for (const KeyIcon& k : kMotorolaIcons) {
        button(k.control)->setIcon(icon(k.icon));
    }
}

void CDefaultRadioPanelDialog::hideMissingKeys() {
    for (int slot = shownKeys_; slot < kRadioKeys; ++slot) {
        item(kSlotControls[static_cast<std::size_t>(slot)])->hide();
    }
    // Without the privilege the operator can neither switch the radio nor unfold the keypad.
    // setKeypadExpanded tests the privilege again so that it does not bring the arrow back.
    if (!privileged()) {
        item(control::kOff)->hide();
        item(control::kExpand)->hide();
    }
}

// Shows or hides the keypad column and fits the window to the arrow that remains. Slots from
// shownKeys_ on are left alone, so that unfolding does not reveal keys hidden by hideMissingKeys.
void CDefaultRadioPanelDialog::setKeypadExpanded(bool expanded) {
    const bool kenwood = core_->connection().getProducerId() == kKenwood;
    for (int slot = kFirstKeypadColumnSlot; slot < kRadioKeys; ++slot) {
        if (slot >= shownKeys_) {
            break;
        }
        if (slot == kKeypadDSlot && !kenwood) {
            continue;
        }
        item(kSlotControls[static_cast<std::size_t>(slot)])->setVisible(expanded);
    }
    QWidget* collapse = item(control::kCollapse);
    QWidget* expand = item(control::kExpand);
    collapse->setVisible(expanded);
    expand->setVisible(!expanded && privileged());
    // right() is the last pixel inside the widget, hence the extra 1: an arrow at x = 300 with
    // width 20 has right() 319 and gives a window 324 wide.
    int width = (expanded ? collapse : expand)->geometry().right() + 1 + kWindowMargin;
    int height = this->height();
    // With no radio keys there is nothing below the display to keep in view, so the window ends 10
    // pixels under it and is 12 narrower.
    if (!expanded && shownKeys_ == 0) {
        height = display_->geometry().bottom() + 1 + 10;
        width -= 12;
    }
    setFixedSize(width, height);
}

// Sets the controls to match the radio's power state. The power button is not disabled with the
// others, since it is the way to switch the radio on again.
void CDefaultRadioPanelDialog::applyPowerLook(bool powered) {
    for (int slot = 0; slot < shownKeys_; ++slot) {
        item(kSlotControls[static_cast<std::size_t>(slot)])->setEnabled(powered);
    }
    for (const int id : {control::kPtt, control::kSquelch, control::kAux}) {
        item(id)->setEnabled(powered);
    }
    knob_->setEnabled(powered);
    core_->setPttEnabled(powered);
    core_->recolour();
    QToolButton* off = button(control::kOff);
    // setChecked does not emit clicked, so showing the reported state sends no power command back
    // to the link.
    off->setChecked(powered);
    off->setText(GetNoxModule().LoadLangString(powered ? kOnText : kOffText));
    if (!powered) {
        // Starts at row 1, so the contents of row 0 are not blanked when power goes.
        for (int row = 1; row < kDisplayRows; ++row) {
            core_->display().blank(row);
        }
    }
}

void CDefaultRadioPanelDialog::paintLed(int led) {
    static constexpr std::array<int, 4> lamps = {control::kPowerLed, control::kTransmitLed, control::kReceiveLed,
                                                 control::kAuxLed};
    const auto on = [this](int l) { return core_->led(l); };
    int lamp = 0;
    int id = kLedOff;
    switch (led) {
    case PowerLed:
        lamp = lamps[0];
        id = on(PowerLed) ? kLedPower : kLedOff;
        break;
    case TransmitLed:
        lamp = lamps[1];
        id = on(TransmitLed) ? kLedTransmit : kLedOff;
        break;
    case SquelchReceiveLed:
    case MonitorReceiveLed:
        lamp = lamps[2];
        // Two states share the receive lamp, so both are read whichever of them changed. Squelch
        // reception wins over monitoring, and the lamp goes dark only when both are off.
        id = on(SquelchReceiveLed) ? kLedSquelch : on(MonitorReceiveLed) ? kLedMonitor : kLedOff;
        break;
    default:
        lamp = lamps[3];
        id = on(AuxLed) ? kLedAux : kLedOff;
        break;
    }
    if (auto* label = qobject_cast<QLabel*>(item(lamp))) {
        label->setPixmap(icon(id).pixmap(kIconSize, kIconSize));
    }
}

// The range test comes first, so an index outside the lamps gives false without reaching the core.
bool CDefaultRadioPanelDialog::Led(int led) const { return led >= 0 && led < LedCount && core_->led(led); }

// ---------------------------------------------------------------------------------
// What the link and the panel's threads queue.

void CDefaultRadioPanelDialog::OnSetLed(int led, bool on) {
    // led indexes previousLeds_ below and must be in range. Reports that come before
    // initialisation are dropped, as the buttons may not exist yet.
    if (led < 0 || led >= LedCount || !initialised_) {
        return;
    }
    // Stored first because paintLed, at the end, reads the lamp states back from the core.
    core_->storeLed(led, on);
    // Stands before the test for an unchanged lamp: a click may have altered the button while the
    // lamp stayed as it was, and a repeated report then puts the button right.
    if (led == AuxLed) {
        QToolButton* aux = button(control::kAux);
        if (aux->isChecked() != on) {
            aux->setChecked(on);
            aux->setIcon(icon(on ? kIconAuxOn : kIconAux));
        }
    }
    // Remembers what was last applied, so a repeated report stops here and does not redo the power
    // look or the colours.
    bool& previous = previousLeds_[static_cast<std::size_t>(led)];
    if (on == previous) {
        return;
    }
    switch (led) {
    case PowerLed:
        applyPowerLook(on);
        break;
    case TransmitLed:
        core_->colourForTransmit(on);
        break;
    case SquelchReceiveLed:
    case MonitorReceiveLed:
        core_->colourForReceive();
        break;
    default:
        break;
    }
    previous = on;
    paintLed(led);
}

void CDefaultRadioPanelDialog::OnSquelchReport(bool activated) {
    QToolButton* squelch = button(control::kSquelch);
    // A checked button means that the squelch is open, so equal values are the mismatch. A report
    // of "activated" while the button is checked unchecks it, and applySquelch then calls
    // activateSquelch. A disabled button, as with the radio off, is left alone.
    if (squelch != nullptr && squelch->isEnabled() && squelch->isChecked() == activated) {
        squelch->setChecked(!activated);
        applySquelch();
    }
}

void CDefaultRadioPanelDialog::OnStatusText(const QString& text) {
    if (auto* status = qobject_cast<QLabel*>(item(control::kStatus))) {
        status->setText(status->fontMetrics().elidedText(text, Qt::ElideRight, status->width()));
        status->setToolTip(text);
    }
}

void CDefaultRadioPanelDialog::OnBeep(int) {
    if (isVisible()) {
        QApplication::beep();
    }
}

void CDefaultRadioPanelDialog::OnConnectionBroken() { core_->showOffline(); }

void CDefaultRadioPanelDialog::OnShow(int showCommand) {
    if (showCommand == kShowMinimised) {
        showMinimized();
    } else if (showCommand == kShowRestore) {
        showNormal();
    }
}

void CDefaultRadioPanelDialog::ShowPtt(bool on) {
    QToolButton* ptt = button(control::kPtt);
    ptt->setChecked(on);
    ptt->setIcon(icon(on ? kIconPttOn : kIconPtt));
}

void CDefaultRadioPanelDialog::RestoreUnlessScreenSaver() {
    whenScreenSaverInactive(this, [this] { OnShow(kShowRestore); });
}

// ---------------------------------------------------------------------------------
// The operator.

void CDefaultRadioPanelDialog::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        onLeftPress(event->position().toPoint());
    }
    CNoxModuleDialog::mousePressEvent(event);
}

void CDefaultRadioPanelDialog::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        onLeftRelease();
    }
    CNoxModuleDialog::mouseReleaseEvent(event);
}

void CDefaultRadioPanelDialog::mouseMoveEvent(QMouseEvent* event) {
    core_->wakePanel();
    CNoxModuleDialog::mouseMoveEvent(event);
}

void CDefaultRadioPanelDialog::onLeftPress(QPoint point) {
    core_->wakePanel();
    // Tested before the privilege, so an operator without radio control can still transmit. The
    // power lamp must be lit, and a request already running is not started twice.
    if (!core_->pttRequested() && slotRects_[kPttSlot].contains(point) && core_->led(PowerLed)) {
        core_->pressPtt();
        return;
    }
    if (!privileged()) {
        return;
    }
    // The smaller bound matters because hidden keys have rectangles too; a click on an empty spot
    // must not hold a key that is not shown.
    for (int slot = 0; slot < std::min(kHeldKeys, shownKeys_); ++slot) {
        if (!core_->keyHeld(slot) && slotRects_[static_cast<std::size_t>(slot)].contains(point) &&
            core_->led(PowerLed)) {
            core_->holdKey(slot);
            return;
        }
    }
}

void CDefaultRadioPanelDialog::onLeftRelease() {
    if (core_->pttRequested()) {
        core_->releasePtt();
    }
    if (privileged()) {
        // Goes through all the held slots instead of the one under the pointer, since the mouse
        // may have left the key before the button came up.
        for (int slot = 0; slot < kHeldKeys; ++slot) {
            core_->releaseHeldKey(slot);
        }
    }
    core_->wakePanel();
}

bool CDefaultRadioPanelDialog::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        onKeyDown(virtualKeyOf(key->key(), key->modifiers().testFlag(Qt::KeypadModifier)), key->isAutoRepeat());
        // The press ends here, so Qt's own handling, such as Tab moving the focus, does not run
        // for the panel.
        return true;
    }
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Some systems deliver auto-repeat as pairs of release and press. Taking those releases as
        // real would drop a held key or push-to-talk while the operator is still pressing it.
        if (!key->isAutoRepeat()) {
            onKeyUp(virtualKeyOf(key->key(), key->modifiers().testFlag(Qt::KeypadModifier)));
        }
        return true;
    }
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        if (event->type() == QEvent::WindowDeactivate) {
            releaseKeyboard();  // its key-ups go to another window now
        }
        if (isMinimized()) {
            core_->stopAutoHide();
        } else if (core_->running() && core_->autoHideLeft() == 0) {
            for (std::size_t slot = 0; slot < slotRects_.size(); ++slot) {
                QWidget* w = item(kSlotControls[slot]);
                // A slot that had no control at initialisation still holds a default QRect, which
                // is not valid, and is passed over.
                if (w != nullptr && slotRects_[slot].isValid()) {
                    w->setGeometry(slotRects_[slot]);
                }
            }
            update();
            core_->wakePanel();
        }
        break;
    default:
        break;
    }
    return CNoxModuleDialog::event(event);
}

// Tries the keys bound by pcKey first, then push-to-talk, then the function keys. A bound key
// returns from the switch, so it does not reach the push-to-talk test even when the link's setting
// names the same key.
void CDefaultRadioPanelDialog::onKeyDown(int virtualKey, bool repeat) {
    core_->wakePanel();
    CServerConnection& connection = core_->connection();
    if (const std::optional<PcKey> key = pcKey(virtualKey)) {
        // keyDown_ lets one key act at a time: auto-repeat, or a second key pressed meanwhile,
        // finds it set and does nothing in the branches that test first. The next key-up clears
        // it.
        const bool first = !keyDown_;
        switch (key->action) {
        case KeyAction::HoldSlot:
            if (first) {
                keyDown_ = true;
                if (privileged() && key->value < shownKeys_ && core_->led(PowerLed)) {
                    core_->holdKey(key->value);
                    // Noted only when the hold really started, so that onKeyUp and releaseKeyboard
                    // release just what the keyboard began and leave a key held by the mouse
                    // alone.
                    keyboardHeld_.insert(virtualKey);
                }
            }
            return;
        case KeyAction::ClickKey:
            if (first) {
                keyDown_ = true;
                const auto* code = std::find(kSlotKeyCodes.begin(), kSlotKeyCodes.end(), key->value);
                const int slot = static_cast<int>(code - kSlotKeyCodes.begin());
                // A code not in the table gives a slot equal to the table's size. That is not
                // below shownKeys_, so nothing is sent.
                if (privileged() && slot < shownKeys_ && core_->led(PowerLed)) {
                    core_->sendKey(static_cast<std::uint8_t>(key->value), true, true);
                }
            }
            return;
        case KeyAction::KnobUp:
        case KeyAction::KnobDown:
            // Does not test first, so holding the key down keeps turning the knob through
            // auto-repeat.
            stepKnob(key->action == KeyAction::KnobUp ? 1 : -1);
            return;
        case KeyAction::Squelch:
            if (first) {
                keyDown_ = true;
                if (core_->led(PowerLed)) {
                    QToolButton* squelch = button(control::kSquelch);
                    // Changing the button from code emits no clicked signal, so the apply method
                    // has to be called by hand.
                    squelch->setChecked(!squelch->isChecked());
                    applySquelch();
                }
            }
            return;
        case KeyAction::Aux:
        case KeyAction::Power: {
            keyDown_ = true;
            QToolButton* toggle = button(key->action == KeyAction::Aux ? control::kAux : control::kOff);
            toggle->setChecked(!toggle->isChecked());
            key->action == KeyAction::Aux ? applyAux() : applyPower();
            return;
        }
        }
    }
    if (virtualKey == connection.getPTTKey() || virtualKey == kSpaceKey) {
        // repeat and keyboardPtt_ keep a held key from asking again, and isSending() stops it from
        // starting while the link already transmits. The space bar works besides the key set for
        // the link.
        if (!repeat && !keyboardPtt_ && !connection.isSending() && core_->led(PowerLed)) {
            keyboardPtt_ = true;
            core_->pressPtt();
        }
        return;
    }
    if (virtualKey >= kFirstFunctionKey && virtualKey <= kLastFunctionKey) {
        if (!repeat && onFunctionKey_) {
            // Queued on the application: the handler may well take this panel down.
            QMetaObject::invokeMethod(
                qApp, [handler = onFunctionKey_, virtualKey] { handler(virtualKey); }, Qt::QueuedConnection);
        }
        return;
    }
    keyDown_ = true;
}

void CDefaultRadioPanelDialog::onKeyUp(int virtualKey) {
    keyDown_ = false;
    if (const std::optional<PcKey> key = pcKey(virtualKey)) {
        // erase returns 0 when the hold never started, for example because the radio was off at
        // the press, and then no release is sent.
        if (key->action == KeyAction::HoldSlot && keyboardHeld_.erase(virtualKey) > 0) {
            core_->releaseHeldKey(key->value);
        }
        return;
    }
    // keyboardPtt_ ties the release to a press made here, so letting go of the space bar does not
    // end a transmission started with the mouse.
    if ((virtualKey == core_->connection().getPTTKey() || virtualKey == kSpaceKey) && keyboardPtt_) {
        keyboardPtt_ = false;
        core_->releasePtt();
    }
}

// Stands in for key-ups that will not arrive, because the window has lost the focus, was hidden or
// minimised, or is closing. Without it a radio key or the transmitter would stay on. Calling it
// again is harmless, as the set and the flags are empty by then.
void CDefaultRadioPanelDialog::releaseKeyboard() {
    for (const int virtualKey : keyboardHeld_) {
        if (const std::optional<PcKey> key = pcKey(virtualKey)) {
            core_->releaseHeldKey(key->value);
        }
    }
    keyboardHeld_.clear();
    if (keyboardPtt_) {
        keyboardPtt_ = false;
        core_->releasePtt();
    }
    keyDown_ = false;
}

void CDefaultRadioPanelDialog::hideEvent(QHideEvent* event) {
    core_->stopAutoHide();
    releaseKeyboard();
    CNoxModuleDialog::hideEvent(event);
}

void CDefaultRadioPanelDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        core_->stopAutoHide();
        releaseKeyboard();
    }
    CNoxModuleDialog::changeEvent(event);
}

void CDefaultRadioPanelDialog::moveEvent(QMoveEvent* event) {
    CNoxModuleDialog::moveEvent(event);
    // place() moves the window while initialised_ is still false, so this first move is not
    // written back as if the operator had made it.
    if (initialised_) {
        storePlacement();
    }
}

// Acts on the state the button already shows: checked opens the squelch, unchecked closes it. A
// call before initialisation, after closing or with the core stopped sends nothing.
void CDefaultRadioPanelDialog::applySquelch() {
    if (!core_->running() || !initialised_ || closed_) {
        return;
    }
    QToolButton* squelch = button(control::kSquelch);
    CServerConnection& connection = core_->connection();
    if (squelch->isChecked()) {
        const auto now = Clock::now();
        // Only attempts to open set the time, and refused ones set it too. With a guard of 500 ms,
        // opening at 0, closing at 100 and opening at 200 makes the last one spring back without a
        // command, unless the monitor lamp is lit.
        if (now - lastSquelchClick_ < std::chrono::milliseconds(PanelTimings::clickGuardMs.load()) &&
            !core_->led(MonitorReceiveLed)) {
            squelch->setChecked(false);  // the second click of a double click
        } else {
            // When the lamp shows that the radio is monitoring already, no command is needed and
            // only the icon follows.
            if (!core_->led(MonitorReceiveLed)) {
                connection.deactivateSquelch();
            }
            squelch->setIcon(icon(kIconMonitor));
        }
        lastSquelchClick_ = now;
        core_->wakePanel();
    } else {
        connection.activateSquelch();
        squelch->setIcon(icon(kIconSquelch));
    }
}

void CDefaultRadioPanelDialog::applyAux() {
    if (!core_->running() || closed_) {
        return;
    }
    QToolButton* aux = button(control::kAux);
    CServerConnection& connection = core_->connection();
    if (aux->isChecked()) {
        const auto now = Clock::now();
        if (now - lastAuxClick_ >= std::chrono::milliseconds(PanelTimings::clickGuardMs.load()) &&
            !core_->led(AuxLed)) {
            connection.activateAux();
            aux->setIcon(icon(kIconAuxOn));
        } else {
            // A click that is refused, for coming too soon or because the lamp is already lit,
            // returns the button to what the lamp says.
            aux->setChecked(core_->led(AuxLed));
        }
        lastAuxClick_ = now;
        // Switching off is not held back by the click guard, but with the lamp dark there is
        // nothing to switch off and no command goes out.
        core_->wakePanel();
    } else if (core_->led(AuxLed)) {
        connection.deactivateAux();
        aux->setIcon(icon(kIconAux));
    }
}

void CDefaultRadioPanelDialog::applyPower() {
    if (!core_->running() || closed_) {
        return;
    }
    QToolButton* off = button(control::kOff);
    CServerConnection& connection = core_->connection();
    if (off->isChecked()) {
        const auto now = Clock::now();
        if (now - lastPowerClick_ >= std::chrono::milliseconds(PanelTimings::clickGuardMs.load()) &&
            !core_->led(PowerLed)) {
            connection.activateRadio();
        } else {
            // The lamp decides here as well. After an accepted click the text and the other
            // controls wait until OnSetLed reports the new power state and calls applyPowerLook.
            off->setChecked(core_->led(PowerLed));
        }
        lastPowerClick_ = now;
        core_->wakePanel();
    } else if (core_->led(PowerLed)) {
        connection.deactivateRadio();
    }
}

void CDefaultRadioPanelDialog::stepKnob(int steps) {
    // At either end the value does not change, so QDial emits no valueChanged and the volume is
    // not sent again.
    knob_->setValue(std::clamp(knob_->value() + steps, knob_->minimum(), knob_->maximum()));
}

void CDefaultRadioPanelDialog::applyVolume() {
    // The knob's signal is queued and can arrive after closeEvent has begun to end the link.
    if (closed_) {
        return;
    }
    // Scales the knob to the receiver's range, so 50 gives half of MaxVolume. The receiver gets
    // the exact value, while setVolume gets it with the fraction cut off.
    const double volume = knob_->value() / 100.0 * nox::VoIPReceiver::MaxVolume;
    CServerConnection& connection = core_->connection();
    connection.setReceiverAudioVolume(volume);
    connection.setVolume(static_cast<int>(volume));
    core_->wakePanel();
}

void CDefaultRadioPanelDialog::storePlacement() {
    // A window that was never created or is hidden has no position worth keeping, so the one
    // stored earlier stays.
    if (!IsCreated() || !isVisible()) {
        return;
    }
    // While minimised, the place the window returns to when restored is stored instead of its
    // current position.
    const QPoint at = isMinimized() ? normalGeometry().topLeft() : pos();
    core_->connection().setWindowPosX(at.x());
    core_->connection().setWindowPosY(at.y());
}
