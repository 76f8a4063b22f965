/*
 * Carries data both ways between the link and the panel's display: properties, display records and
 * reports become rows of display_ and calls posted to the dialog by key, while keys and PTT become
 * requests to the connection. startPolling draws what is already known and then starts one thread
 * that counts down auto-hide, keep-alive and held keys. Each PTT toggle runs on a thread of its
 * own, so a slow link does not hold up the caller. running_ gates this work; stopThreads clears
 * it, wakes the sleepers and joins the threads.
 */
#include "panel/RadioPanelCore.h"

#include "DefaultRadioPanelDialog.h"
#include "NoxModule.h"
#include "ServerConnection.h"
#include "keyboard/KeyboardLine.h"
#include "settings/ClientSettings.h"

#include "nox/Cp1250.h"
#include "nox/RadioProperty.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace orca::panel {

namespace {

using nox::RadioProperty;

constexpr int kGm380 = 2, kGm660 = 3, kGm1280 = 4;
constexpr int kMaxDisplayLines = 4;  // DisplayRow1 to DisplayRow4
// Row 0 holds the device or user name, row 1 the icons, and the radio's own lines start here.
constexpr int kFirstLineRow = 2;
constexpr int kLineColumn = 3;
constexpr int kIconRow = 1;
constexpr int kExtraRow = 5;
constexpr int kIconCells = 16;
constexpr std::uint8_t kEmptyCell = 3;
constexpr std::uint8_t kClearLine = 0xFF;
constexpr std::uint8_t kHighlightBit = 0x10;
constexpr std::uint8_t kExtraRowBit = 0x20;
constexpr std::uint16_t kCellHighlight = 0x1000;
constexpr int kBeepExclamation = 0x30;
constexpr int kShowMinimised = 6;
constexpr int kHighestNice = -10;
// How long a PTT toggle waits for the worker to have carried it out, and how often it
// looks: a link that hangs gives up the wait, not the toggle.
constexpr int kCarriedOutMs = 3000;
constexpr int kCarriedOutPollMs = 5;

RadioProperty lineProperty(int r) {
    return static_cast<RadioProperty>(static_cast<int>(RadioProperty::DisplayRow1) + r);
}

QString fromCp1250(std::string_view bytes) { return QString::fromStdString(nox::cp1250ToUtf8(bytes)); }

// The clamp keeps every index passed to lineProperty between DisplayRow1 and DisplayRow4, whatever
// row count the connection reports.
int displayLines(const CServerConnection& connection) {
    return std::clamp(connection.getDisplayRowsNumber(), 0, kMaxDisplayLines);
}

/// Best effort, never required: an unprivileged thread keeps its priority.
void raisePriority() { ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kHighestNice); }

}  // namespace

// For a producer other than Motorola radioTransmits_ starts true and no status frame changes it
// here; a Motorola starts false and follows its status frames.
CRadioPanelCore::CRadioPanelCore(std::shared_ptr<CServerConnection> connection, CClientSettings& settings,
                                 PanelKey key)
    : connection_(std::move(connection)),
      settings_(settings),
      key_(key),
      radioTransmits_(connection_->getProducerId() != kMotorola) {
    iconCells_.fill(kEmptyCell);
}

// The threads work on this object through a plain this pointer, so they must be joined before its
// members go.
CRadioPanelCore::~CRadioPanelCore() { stopThreads(); }

bool CRadioPanelCore::post(CRadioPanelHub::PanelCall call) const {
    return CRadioPanelHub::instance().post(key_, std::move(call));
}

void CRadioPanelCore::setLed(int led, bool on) {
    post([led, on](CDefaultRadioPanelDialog& panel) { panel.OnSetLed(led, on); });
}

// With fewer than two rows the line moves from row 2 to row 3.
int CRadioPanelCore::lineOffset() const { return connection_->getDisplayRowsNumber() < 2 ? 1 : 0; }

// ---------------------------------------------------------------------------------
// The radio-data listener.

void CRadioPanelCore::onPropertiesChange(nox::RadioProperties& properties) {
    if (!running_.load() || !windowExists()) {
        return;
    }
    std::lock_guard hold(listenerMutex_);
    // Checked again because stopThreads may have cleared running_, or the window may have gone,
    // while this call waited for the mutex.
    if (!running_.load() || !windowExists()) {
        return;
    }
    applyProperties(properties);
    if (properties.getValue(RadioProperty::DisplayUpdated).isBoolean()) {
        // Data from the radio restarts the keep-alive count, and removing the mark keeps the same
        // update from being drawn again.
        keepAlive_.store(0);
        properties.remValue(RadioProperty::DisplayUpdated);
    }
}

bool CRadioPanelCore::applyProperties(nox::RadioProperties& properties) {
    // While the connection is busy nothing is read or drawn, and the caller learns it from false.
    if (!running_.load() || !windowExists() || connection_->isBusy()) {
        return false;
    }
    const int lines = displayLines(*connection_);
    const int model = connection_->getModelId();
    const int offset = lineOffset();

    const nox::RadioPropertyValue updated = properties.getValue(RadioProperty::DisplayUpdated);
    // Icons and lines are drawn only for a marked update; the aux, power and user name parts below
    // run on every call.
    if (updated.isBoolean() && updated.getBoolean()) {
        bool extraRow = false;
        if (model == kGm380 || model == kGm1280) {
            for (int r = 0; r < lines; ++r) {
                const nox::RadioPropertyValue line = properties.getValue(lineProperty(r));
                // One line with bit 0x20 in its attribute byte is enough to take the last line out
                // of use for the whole update.
                extraRow = extraRow || (line.isString() && line.getString().size() >= 2 &&
                                        (static_cast<std::uint8_t>(line.getString()[1]) & kExtraRowBit) != 0);
            }
        }
        applyIcons(properties);
        applyLine(properties, RadioProperty::DisplayControl, offset);
        for (int r = 0; r < lines - (extraRow ? 1 : 0); ++r) {
            applyLine(properties, lineProperty(r), offset);
        }
        if (extraRow) {
            display_.blank(kExtraRow);
        }
        if (connection_->getProducerId() == kMotorola) {
            const nox::RadioPropertyValue status = properties.getValue(RadioProperty::StatusFrame);
            // A missing or empty status frame counts as not transmitting; only a first byte of
            // 0xFF sets it.
            radioTransmits_.store(status.isString() && !status.getString().empty() &&
                                  static_cast<std::uint8_t>(status.getString()[0]) == 0xFF);
        }
        // radioTransmits_ may just have changed, so a lit transmit indicator needs its colour
        // worked out again.
        if (led(TransmitLed)) {
            display_.colour(false, radioTransmits_.load());
        }
    }

    const nox::RadioPropertyValue aux = properties.getValue(RadioProperty::AuxState);
    if (aux.isBoolean()) {
        setLed(AuxLed, aux.getBoolean());
    }
    const nox::RadioPropertyValue available = properties.getValue(RadioProperty::RadioAvailable);
    if (available.isBoolean()) {
        setLed(PowerLed, available.getBoolean());
        // An unavailable radio ends the pass here, so the name in row 0 is not rewritten and its
        // remaining lines are dropped.
        if (!available.getBoolean()) {
            setLed(SquelchReceiveLed, false);
            setLed(TransmitLed, false);
            post([](CDefaultRadioPanelDialog& panel) { panel.OnConnectionBroken(); });
            blankDisplayLines(properties, offset);
            return true;
        }
    }
    // A set name replaces the device name in row 0; an unset one brings the device name back. A
    // value that is set but not a string changes neither.
    if (properties.isValueSet(RadioProperty::PttUserName)) {
        const nox::RadioPropertyValue user = properties.getValue(RadioProperty::PttUserName);
        if (user.isString()) {
            const QString text = fromCp1250(user.getString());
            display_.write(text, 0, 0, Align::Centre, false, true);
            post([text](CDefaultRadioPanelDialog& panel) { panel.OnStatusText(text); });
        }
    } else {
        display_.write(connection_->getDeviceName(), 0, 0, Align::Centre, false, true);
        post([](CDefaultRadioPanelDialog& panel) { panel.OnStatusText(QString()); });
    }
    return true;
}

void CRadioPanelCore::applyIcons(nox::RadioProperties& properties) {
    const nox::RadioPropertyValue frame = properties.getValue(RadioProperty::IconFrame);
    if (frame.isString()) {
        std::string bytes = frame.getString();
        connection_->convertToWindows1250(bytes);
        // Cell value, then the mask in the third (low) and fourth (high) byte.
        if (bytes.size() >= 4) {
            const auto value = static_cast<std::uint8_t>(bytes[0]);
            const unsigned mask = static_cast<std::uint8_t>(bytes[2]) | (static_cast<std::uint8_t>(bytes[3]) << 8);
            for (int i = 0; i < kIconCells; ++i) {
                // Only masked cells take the new value; the others keep theirs from earlier
                // frames. Mask bytes 0x05 and 0x01 give 0x0105, which updates cells 0, 2 and 8.
                if ((mask & (1u << i)) != 0) {
                    iconCells_[static_cast<std::size_t>(i)] = value;
                }
            }
            // A used frame is removed so that it is applied once; a frame shorter than four bytes
            // stays in the properties.
            properties.remValue(RadioProperty::IconFrame);
            displayDataSeen_.store(true);
        }
    }
    QString icons;
    for (int i = 0; i < kIconCells; ++i) {
        // Glyphs 128 to 135 and 144 to 151: 136 and 137 are the highlight marks.
        icons += iconCells_[static_cast<std::size_t>(i)] == kEmptyCell ? QChar(u' ')
                                                                        : QChar(char16_t(i < 8 ? 128 + i : 136 + i));
    }
    display_.write(icons, kIconRow, 0, Align::Centre, true, false);
}

void CRadioPanelCore::applyLine(nox::RadioProperties& properties, nox::RadioProperty property, int offset) {
    const nox::RadioPropertyValue value = properties.getValue(property);
    if (!value.isString() || value.getString().empty()) {
        return;
    }
    std::string bytes = value.getString();
    connection_->convertToWindows1250(bytes);
    const bool control = property == RadioProperty::DisplayControl;
    // Used only for clearing a line, since a line with text carries its own position in its first
    // byte.
    const int row = kFirstLineRow + offset + (static_cast<int>(property) - static_cast<int>(RadioProperty::DisplayRow1));

    if (connection_->getProducerId() == kKenwood && !control) {
        // The Kenwood's display frame is the line's text itself, without a position.
        displayDataSeen_.store(true);
        display_.write(fromCp1250(bytes), kFirstLineRow + offset, kLineColumn, Align::Left, false, true);
        display_.writeMarks(kFirstLineRow + offset, false);
        return;
    }
    const auto first = static_cast<std::uint8_t>(bytes[0]);
    if (first == kClearLine) {
        displayDataSeen_.store(true);
        // A clear in the control property empties the whole line area and is then removed; in a
        // row property it blanks just that row.
        if (control) {
            blankDisplayLines(properties, offset);
            properties.remValue(RadioProperty::DisplayControl);
        } else {
            display_.blank(row);
        }
        return;
    }
    if (bytes.size() < 2) {
        return;  // no attribute byte: not a line
    }
    displayDataSeen_.store(true);
    // The low four bits give the column and the high four the row: 0x12 without offset means
    // column 2 + 3 = 5 and row 1 + 2 = 3.
    const int column = (first & 0x0F) + kLineColumn;
    const int at = (first >> 4) + kFirstLineRow + offset;
    // A one-line radio is never drawn highlighted, even with the bit set.
    const bool highlight =
        (static_cast<std::uint8_t>(bytes[1]) & kHighlightBit) != 0 && connection_->getDisplayRowsNumber() > 1;
    const int model = connection_->getModelId();
    // These models update their rows in place.
    const bool clear = model != kGm660 && model != kGm1280;
    // The text starts after the position and attribute bytes; with exactly two bytes it is empty,
    // which is still a valid line.
    display_.write(fromCp1250(std::string_view(bytes).substr(2)), at, column, Align::Left, highlight, clear);
    display_.writeMarks(at, highlight);
}

void CRadioPanelCore::blankDisplayLines(nox::RadioProperties& properties, int offset) {
    // All four row properties are dropped, even for a radio with fewer rows, so that a later
    // update does not draw old text again.
    for (int r = 0; r < kMaxDisplayLines; ++r) {
        properties.remValue(lineProperty(r));
    }
    // The rows the lines are drawn on: a one-line radio's line sits one row lower.
    for (int r = 0; r < displayLines(*connection_); ++r) {
        display_.blank(kFirstLineRow + offset + r);
    }
}

void CRadioPanelCore::onSetDisplay(const nox::SerialGMFrontEmuGetDisplay& record) {
    if (!running_.load() || !windowExists()) {
        return;
    }
    std::lock_guard hold(listenerMutex_);
    displayDataSeen_.store(true);
    const std::size_t width = record.rowWidth;
    const std::size_t cells = std::min<std::size_t>(record.cellCount, record.cells.size());
    // Must come before the division below.
    if (width == 0) {
        return;
    }
    // Only whole rows count: 30 cells at a width of 14 give 2 rows, and the last 2 cells are
    // ignored.
    const int rows = std::min(static_cast<int>(cells / width), displayLines(*connection_));
    const int offset = lineOffset();
    for (int r = 0; r < rows; ++r) {
        std::string bytes;
        for (std::size_t i = 0; i < width; ++i) {
            bytes.push_back(static_cast<char>(record.cells[static_cast<std::size_t>(r) * width + i] & 0xFF));
        }
        // The low byte of a cell is its character; the highlight bit of the first cell decides for
        // the whole row.
        const bool highlight = (record.cells[static_cast<std::size_t>(r) * width] & kCellHighlight) != 0;
        const int row = r + kFirstLineRow + offset;
        display_.write(fromCp1250(bytes), row, kLineColumn, Align::Left, highlight, true);
        display_.writeMarks(row, highlight);
    }
}

void CRadioPanelCore::onSetSquelch(bool activated) {
    if (!running_.load()) {
        return;
    }
    std::lock_guard hold(listenerMutex_);
    // The state is tested again under the lock, since the panel may have begun to stop while this
    // call waited.
    if (windowExists() && running_.load()) {
        post([activated](CDefaultRadioPanelDialog& panel) { panel.OnSquelchReport(activated); });
        setLed(MonitorReceiveLed, !activated);
    }
}

void CRadioPanelCore::onSetPtt(bool on) {
    if (!running_.load() || !pttEnabled_.load()) {
        return;
    }
    // Switching on only shows the button; the transmit light is left to the link's sending state.
    if (on) {
        post([](CDefaultRadioPanelDialog& panel) { panel.ShowPtt(true); });
        return;
    }
    if (!connection_->isSending()) {
        return;
    }
    setLed(TransmitLed, false);
    // The beep sounds when sending is reported off while this panel still has its PTT on. pttOn_
    // itself is not changed here; toggle keeps it.
    if (pttOn_.load()) {
        post([](CDefaultRadioPanelDialog& panel) { panel.OnBeep(kBeepExclamation); });
    }
    post([](CDefaultRadioPanelDialog& panel) { panel.ShowPtt(false); });
}

// ---------------------------------------------------------------------------------
// Colours.

void CRadioPanelCore::recolour(bool force) {
    // Transmitting wins over receiving, so the two are never both true in the call below.
    const bool transmitting = led(TransmitLed) && radioTransmits_.load();
    const bool receiving =
        (led(SquelchReceiveLed) || led(MonitorReceiveLed)) && connection_->isPlaying() && !transmitting;
    display_.colour(receiving, transmitting, force);
}

void CRadioPanelCore::colourForTransmit(bool on) { display_.colour(false, on && radioTransmits_.load()); }

void CRadioPanelCore::colourForReceive() {
    display_.colour((led(SquelchReceiveLed) || led(MonitorReceiveLed)) && connection_->isPlaying(), false);
}

// iconCells_ is kept although the icon row is blanked, so the next display update brings the icons
// back.
void CRadioPanelCore::showOffline() {
    constexpr int kNoConnection = 181, kTransceiverOffline = 184;
    const QString text = GetNoxModule().LoadLangString(connection_->isBroken() ? kNoConnection : kTransceiverOffline);
    display_.write(text, 0, 0, Align::Centre, false, true);
    display_.blank(kIconRow);
}

// ---------------------------------------------------------------------------------
// Keys and PTT.

void CRadioPanelCore::sendKey(std::uint8_t code, bool press, bool release) {
    if (running_.load()) {
        connection_->sendPressKey(code, press, release);  // nobody waits for the answer
    }
}

void CRadioPanelCore::holdKey(int slot) {
    if (slot < 0 || slot >= kHeldKeys) {
        return;
    }
    std::lock_guard hold(keysMutex_);
    // Nothing is sent yet: the press goes out from advanceHeldKeys when the time has run out, or
    // together with the release if the key goes up earlier.
    held_[static_cast<std::size_t>(slot)] = {true, PanelTimings::holdMs.load()};
}

void CRadioPanelCore::releaseHeldKey(int slot) {
    if (slot < 0 || slot >= kHeldKeys) {
        return;
    }
    bool wasHeld = false;
    bool shortPress = false;
    {
        std::lock_guard hold(keysMutex_);
        HeldKey& key = held_[static_cast<std::size_t>(slot)];
        wasHeld = key.held;
        shortPress = key.leftMs > 0;
        key.held = false;
    }
    // A second release of the same slot finds it no longer held and sends nothing. The lock is
    // already free, so the connection is not called under it.
    if (wasHeld) {
        // A short press has sent nothing yet; a long one sent its press already.
        sendKey(kSlotKeyCodes[static_cast<std::size_t>(slot)], shortPress, true);
    }
}

bool CRadioPanelCore::keyHeld(int slot) const {
    std::lock_guard hold(keysMutex_);
    return slot >= 0 && slot < kHeldKeys && held_[static_cast<std::size_t>(slot)].held;
}

void CRadioPanelCore::advanceHeldKeys(int period) {
    std::vector<std::uint8_t> pressed;
    {
        std::lock_guard hold(keysMutex_);
        for (std::size_t slot = 0; slot < held_.size(); ++slot) {
            HeldKey& key = held_[slot];
            if (key.held && key.leftMs > 0) {
                key.leftMs -= period;
                if (key.leftMs <= 0) {
                    // With 250 ms to hold and a period of 100 the count runs 150, 50, -50, so the
                    // third step sends the press. At 0 the key is no longer counted, so one hold
                    // sends one press.
                    key.leftMs = 0;
                    pressed.push_back(kSlotKeyCodes[slot]);
                }
            }
        }
    }
    // Sent after the lock is released, so that key presses in the window do not wait for the
    // connection.
    for (const std::uint8_t code : pressed) {
        sendKey(code, true, false);
    }
}

void CRadioPanelCore::pressPtt() {
    {
        std::lock_guard hold(pttMutex_);
        // A press is ignored while PTT is already requested or a PTT thread from before is still
        // working, so presses cannot pile up behind a slow link.
        if (!pttRequested_.load() && running_.load() && pttThreadsRunning_.load() == 0) {
            pttRequested_.store(true);
            startPttThread();
        }
    }
    wakePanel();
}

// Unlike a press, a release does not require earlier PTT threads to have ended: a quick tap starts
// both toggles, and toggleMutex_ runs them one after the other.
void CRadioPanelCore::releasePtt() {
    std::lock_guard hold(pttMutex_);
    if (pttRequested_.load() && running_.load()) {
        pttRequested_.store(false);
        startPttThread();
    }
}

void CRadioPanelCore::startPttThread() {
    // Counted before the thread starts, and with the callers holding pttMutex_, so the next press
    // already sees it.
    pttThreadsRunning_.fetch_add(1);
    auto done = std::make_shared<std::atomic<bool>>(false);
    // Taken while pttMutex_ is held; taking the two in the opposite order elsewhere could
    // deadlock.
    std::lock_guard hold(threadsMutex_);
    // The threads that have ended are joined as the next one starts.
    std::erase_if(pttThreads_, [](const PttThread& t) { return t.done->load(); });
    pttThreads_.push_back({std::jthread([this, done] {
                               raisePriority();
                               // An exception leaving a thread function would end the process, and
                               // the count below would never go down, blocking later presses.
                               try {
                                   toggle();
                               } catch (...) {
                               }
                               pttThreadsRunning_.fetch_sub(1);
                               // Set as the thread's last step, so that destroying its jthread,
                               // which joins, hardly waits.
                               done->store(true);
                           }),
                           done});
}

void CRadioPanelCore::toggle() {
    // Held through the gap and the wait below, so only one toggle talks to the connection at a
    // time.
    std::lock_guard hold(toggleMutex_);
    if (!running_.load()) {
        return;
    }
    const auto gap = std::chrono::milliseconds(PanelTimings::pttGapMs.load());
    const auto since = Clock::now() - lastToggle_;
    // With a gap of 300 ms and 120 ms gone, this sleeps 180 ms. A false result means the panel is
    // stopping and the toggle is dropped.
    if (since < gap && !sleep(std::chrono::duration_cast<std::chrono::milliseconds>(gap - since))) {
        return;
    }
    if (!running_.load() || !connection_->isConnected()) {
        return;
    }
    keepAlive_.store(0);
    // The direction comes from the last toggle carried through, not from which button event
    // started this thread.
    const bool on = !pttOn_.load();
    if (on) {
        connection_->startSending();
    } else {
        connection_->stopSending();
    }
    // Stored after the request, so an exception from the connection leaves the old state in place.
    pttOn_.store(on);
    post([on](CDefaultRadioPanelDialog& panel) { panel.ShowPtt(on); });
    // The gap runs from when the gateway was asked: a worker still busy with an earlier
    // command would otherwise bring two toggles closer on the air than the gap.
    const auto bound = Clock::now() + std::chrono::milliseconds(kCarriedOutMs);
    // Ends when sending has reached the wanted state, the worker has nothing left to do, the bound
    // has passed or the panel stops.
    while (connection_->isSending() != on && !connection_->isWorkerIdle() && Clock::now() < bound &&
           sleep(std::chrono::milliseconds(kCarriedOutPollMs))) {
    }
    lastToggle_ = Clock::now();
}

void CRadioPanelCore::wakePanel() {
    if (!running_.load() || !windowExists() || !connection_->isConnected() || connection_->isBusy()) {
        return;
    }
    // A countdown at 0 means autoHideStep may have minimised the panel; while it still runs there
    // is nothing to restore.
    if (autoHideLeft_.load() == 0) {
        post([](CDefaultRadioPanelDialog& panel) { panel.RestoreUnlessScreenSaver(); });
    }
    autoHideLeft_.store(settings_.getAutoHideTime() * PanelTimings::autoHideSecondMs.load());
}

// ---------------------------------------------------------------------------------
// The polling thread.

void CRadioPanelCore::startPolling() {
    {
        std::lock_guard hold(wakeMutex_);
        // Cleared for a start after an earlier stop, as otherwise every sleep would return false
        // at once.
        woken_ = false;
    }
    // Must precede the first drawing, because onPropertiesChange returns at once while this is
    // false.
    running_.store(true);
    // What the link decoded before the panel came up shows at once, not only after
    // the radio's next change (a quiet radio would show as switched off till then).
    nox::RadioProperties known = connection_->getManager().radioPropertiesCopy();
    if (!known.empty()) {
        // Set on the copy so that its icons and lines are drawn; without the mark only the states
        // and the name would be.
        known.setValue(RadioProperty::DisplayUpdated, true);
        onPropertiesChange(known);
    }
    keepAlive_.store(PanelTimings::keepAliveStartMs.load());
    autoHideLeft_.store(settings_.getAutoHideTime() * PanelTimings::autoHideSecondMs.load());
    std::lock_guard hold(threadsMutex_);
    polling_ = std::jthread([this](std::stop_token stop) { poll(std::move(stop)); });
}

void CRadioPanelCore::poll(std::stop_token stop) {
    try {
        // The loop ends for good when the link is no longer connected; only another startPolling
        // brings it back.
        while (!stop.stop_requested() && running_.load() && windowExists() && connection_->isConnected()) {
            const int period = PanelTimings::pollMs.load();
            readKeyboardLine(connection_->getLPTBit());
            autoHideStep(period);
            // After autoHideStep, so that an active radio has its countdown refilled in the same
            // round.
            if (!led(PowerLed) || led(TransmitLed) || led(SquelchReceiveLed) || led(MonitorReceiveLed)) {
                wakePanel();  // an active or switched-off radio keeps its panel in view
            }
            keepAliveStep(period);
            if (!led(PowerLed)) {
                // While the power light is off the display alternates each period between the
                // transmit colour and none.
                blinkTransmit_ = !blinkTransmit_;
                display_.colour(false, blinkTransmit_);
            } else {
                const bool transmitting = led(TransmitLed) && radioTransmits_.load();
                const bool receiving = (led(SquelchReceiveLed) || led(MonitorReceiveLed)) &&
                                       connection_->isPlaying() && !transmitting;
                // Playing can start or stop without an indicator changing, so it is compared with
                // the shown colour each round, and the display is recoloured only on a difference.
                if (receiving != display_.colouredReceiving()) {
                    display_.colour(receiving, transmitting);
                }
            }
            // Without this privilege bit the countdowns stand still, so holding a key sends no
            // long press.
            if ((connection_->getRadioControlPriv() & 1u) != 0) {
                advanceHeldKeys(period);
            }
            if (!sleep(std::chrono::milliseconds(period))) {
                break;
            }
        }
    } catch (...) {
    }
}

void CRadioPanelCore::readKeyboardLine(int line) {
    if (line < 0 || line > keyboard::kLastUsbLine) {
        return;
    }
    const bool pressed = keyboard::keyboardLinePressed(settings_.getLptPort(), settings_.getUsbKeyboard(), line);
    // Only a change of the line acts, so a line held down does not request PTT on each poll.
    if (pressed == lineState_) {
        return;
    }
    // Stored even with the power light off: a line already down when the radio comes on must be
    // let go and pressed again to start PTT. A release is passed on whatever the power.
    lineState_ = pressed;
    if (!pressed) {
        releasePtt();
    } else if (led(PowerLed)) {
        pressPtt();
    }
}

void CRadioPanelCore::autoHideStep(int period) {
    if (settings_.getAutoHide() == 0) {
        return;
    }
    const int full = settings_.getAutoHideTime() * PanelTimings::autoHideSecondMs.load();
    // A shortened setting takes effect at once: 30000 left with a new full time of 10000 continues
    // from 10000.
    int left = std::min(autoHideLeft_.load(), full);
    if (left > 0) {
        left = std::max(0, left - period);
        // Reached only on the step that arrives at 0, so the panel is minimised once and not again
        // on each poll.
        if (left == 0) {
            post([](CDefaultRadioPanelDialog& panel) { panel.OnShow(kShowMinimised); });
        }
    }
    autoHideLeft_.store(left);
}

void CRadioPanelCore::keepAliveStep(int period) {
    // fetch_add returns the old count, so the period is added once more to get the new one.
    const int count = keepAlive_.fetch_add(period) + period;
    const bool on = led(PowerLed);
    // A powered radio or a broken link is tested at keepAliveMs, a switched-off radio on an
    // unbroken link at keepAliveOffMs.
    if ((count >= PanelTimings::keepAliveMs.load() && (on || connection_->isBroken())) ||
        (count >= PanelTimings::keepAliveOffMs.load() && !on)) {
        keepAlive_.store(0);
        connection_->testConnection();
        // The full state is asked for again at each test until some display data has arrived.
        if (!displayDataSeen_.load()) {
            connection_->requestRadioData(nox::QuerySecondary);
            connection_->requestRadioData(nox::QueryDisplay);
            connection_->requestRadioData(nox::QueryGpio);
        }
    }
}

bool CRadioPanelCore::sleep(std::chrono::milliseconds period) {
    std::unique_lock hold(wakeMutex_);
    // True means the whole period passed, false that stopThreads woke it. The predicate also
    // covers a wake given before the wait began and spurious wake-ups.
    return !wakeEvent_.wait_for(hold, period, [this] { return woken_; });
}

// Must not run on the polling thread or a PTT thread, which would then join itself. A second call
// finds nothing left to join.
void CRadioPanelCore::stopThreads() {
    {
        // Under the PTT lock, so that no PTT thread starts once this has begun.
        std::lock_guard hold(pttMutex_);
        running_.store(false);
    }
    {
        // Set under the mutex, so a thread about to wait either sees it or gets the notification.
        std::lock_guard hold(wakeMutex_);
        woken_ = true;
    }
    wakeEvent_.notify_all();
    std::jthread polling;
    std::vector<PttThread> ptt;
    {
        // The threads are moved out and joined without the lock, because a poll in progress may
        // need threadsMutex_ to start a PTT thread. With running_ already false no new one can
        // slip in after the swap.
        std::lock_guard hold(threadsMutex_);
        polling = std::move(polling_);
        ptt.swap(pttThreads_);
    }
    if (polling.joinable()) {
        polling.request_stop();
        polling.join();
    }
    for (PttThread& t : ptt) {
        if (t.thread.joinable()) {
            t.thread.join();
        }
    }
}

}  // namespace orca::panel
