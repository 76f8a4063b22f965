// The USB keyboard over a fake FTDI driver, and over the real libftdi of this machine.
#include "KeyboardFakes.h"
#include "keyboard/KeyboardLine.h"
#include "keyboard/LptPort.h"
#include "keyboard/UsbKeyboardModule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace orca::test;
using Calls = std::vector<std::string>;

// The module searches for and opens the keyboard in its constructor, so devices and failures must
// be set on the fake beforehand. The fake stays shared so that its call log can be read later.
std::unique_ptr<CUsbKeyboardModule> moduleOver(const std::shared_ptr<FakeUsb>& usb) {
    return std::make_unique<CUsbKeyboardModule>(std::make_unique<FakeFtdiDriver>(usb));
}

struct FindCase {
    const char* name;
    // In device order; nullopt is a device whose description cannot be read.
    std::vector<std::optional<std::string>> devices;
    int opened;  ///< index opened, -1 none
};
void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

class UsbFind : public testing::TestWithParam<FindCase> {};

TEST_P(UsbFind, KeyboardIsTheDeviceWithItsDescription) {
    auto usb = std::make_shared<FakeUsb>();
    usb->devices = GetParam().devices;
    auto keyboard = moduleOver(usb);
    const bool expected = GetParam().opened >= 0;
    // When nothing stands in the way of opening, found and opened go together; the UsbOpen cases
    // separate them.
    EXPECT_EQ(keyboard->isFound(), expected);
    EXPECT_EQ(keyboard->isOpened(), expected);
    EXPECT_EQ(usb->openIndex, GetParam().opened);
}

// Begins with the full keyboard name and is padded to 70 characters, so a comparison of only the
// beginning would wrongly accept it.
const std::string kLongName = kKeyboardName + std::string(70 - kKeyboardName.size(), 'x');

// Indexes count from 0, so the third device is 2. An unreadable description is passed over and the
// search goes on. The name must match exactly: neither a longer nor a shorter one will do.
INSTANTIATE_TEST_SUITE_P(
    Devices, UsbFind,
    testing::Values(FindCase{"NoDevice", {}, -1}, FindCase{"TwoOthers", {"FT232R USB UART", "Dual RS232"}, -1},
                    FindCase{"KeyboardThird", {"FT232R USB UART", "Dual RS232", kKeyboardName}, 2},
                    FindCase{"UnreadableDescriptionSkipped", {std::nullopt, kKeyboardName}, 1},
                    FindCase{"LongerNameIsAnotherDevice", {kLongName}, -1},
                    FindCase{"PrefixIsAnotherDevice", {"HUX Voip Control"}, -1}),
    [](const auto& info) { return std::string(info.param.name); });

struct OpenCase {
    const char* name;
    bool failOpen;
    // The bit mode whose setting fails: 0 is the reset, 1 is bit-bang; nullopt lets both succeed.
    std::optional<std::uint8_t> failBitMode;
    Calls afterFind;
    bool opened;
};
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class UsbOpen : public testing::TestWithParam<OpenCase> {};

TEST_P(UsbOpen, OpenResetsThenSetsBitBangAndFailsAtAnyStep) {
    auto usb = std::make_shared<FakeUsb>();
    usb->devices = {kKeyboardName};
    usb->failOpen = GetParam().failOpen;
    usb->failBitMode = GetParam().failBitMode;
    auto keyboard = moduleOver(usb);
    // The search part is the same in all cases, as the keyboard is the first device; the cases
    // differ only in what follows it.
    Calls expected{"list", "description 0"};
    expected.insert(expected.end(), GetParam().afterFind.begin(), GetParam().afterFind.end());
    EXPECT_EQ(usb->takeCalls(), expected);
    // Found stays true when opening fails, which lets a caller tell a keyboard that cannot be
    // opened from one that is missing.
    EXPECT_TRUE(keyboard->isFound());
    EXPECT_EQ(keyboard->isOpened(), GetParam().opened);
}

// Once the device is open, a failed mode has to close it again. A failed open leaves nothing to
// close, so no close may follow it.
INSTANTIATE_TEST_SUITE_P(
    Steps, UsbOpen,
    testing::Values(OpenCase{"AllSucceed", false, std::nullopt, {"open 0", "bitmode 0 0", "bitmode 0 1"}, true},
                    OpenCase{"OpenFails", true, std::nullopt, {"open 0"}, false},
                    OpenCase{"ResetFails", false, 0, {"open 0", "bitmode 0 0", "close"}, false},
                    OpenCase{"BitBangFails", false, 1, {"open 0", "bitmode 0 0", "bitmode 0 1", "close"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UsbKeyboard, ReadsTheKeyByte) {
    auto usb = std::make_shared<FakeUsb>();
    usb->plug({kKeyboardName}, 0xFE);
    auto keyboard = moduleOver(usb);
    // Empties the log of the search and opening, so that it shows what one read costs: a single
    // pins call.
    usb->takeCalls();
    std::uint8_t keys = 0;
    EXPECT_TRUE(keyboard->readKeys(keys));
    EXPECT_EQ(keys, 0xFE);
    EXPECT_EQ(usb->takeCalls(), Calls{"pins"});
}

TEST(UsbKeyboard, UnplugMakesOneReopenACloseAndAllReleased) {
    auto usb = std::make_shared<FakeUsb>();
    usb->plug({kKeyboardName}, 0x00);
    auto keyboard = moduleOver(usb);
    usb->takeCalls();
    // The device leaves the list and its pins stop answering, while the module still believes it
    // is open.
    usb->plug({}, std::nullopt);
    std::uint8_t keys = 0;
    EXPECT_FALSE(keyboard->readKeys(keys));
    // keys started at 0, all pressed, so a failed read must itself write the released value
    // instead of leaving the variable alone.
    EXPECT_EQ(keys, 0xFF);
    // The failed read closes the device and searches once more. The list is empty, so there is no
    // second open or read.
    EXPECT_EQ(usb->takeCalls(), (Calls{"pins", "close", "list"}));
    EXPECT_FALSE(keyboard->isFound());
    EXPECT_FALSE(keyboard->isOpened());

    // Plugged in again: the next read finds it.
    usb->plug({kKeyboardName}, 0x7F);
    // A read on a closed module searches and opens by itself, so callers need no reconnect step.
    EXPECT_TRUE(keyboard->readKeys(keys));
    EXPECT_EQ(keys, 0x7F);
    EXPECT_TRUE(keyboard->isOpened());
}

TEST(UsbKeyboard, ReadFailingTwiceClosesTheReopenedDevice) {
    auto usb = std::make_shared<FakeUsb>();
    // The keyboard is listed and opens normally, but its pins never answer, so reopening cannot
    // help.
    usb->plug({kKeyboardName}, std::nullopt);
    auto keyboard = moduleOver(usb);
    usb->takeCalls();
    std::uint8_t keys = 0;
    EXPECT_FALSE(keyboard->readKeys(keys));
    EXPECT_EQ(keys, 0xFF);
    // One read makes one retry at most: read, close, find and open again, read, close. The last
    // close keeps a device that does not answer from staying open.
    EXPECT_EQ(usb->takeCalls(), (Calls{"pins", "close", "list", "description 0", "open 0", "bitmode 0 0",
                                       "bitmode 0 1", "pins", "close"}));
    EXPECT_FALSE(keyboard->isOpened());
}

TEST(UsbKeyboard, NoDriverReadsAllReleasedAndCallsNothing) {
    auto usb = std::make_shared<FakeUsb>();
    usb->loaded = false;
    // Reads as all pressed if the driver were called after all, so 0xFF shows that it was not.
    usb->plug({kKeyboardName}, 0x00);
    auto keyboard = moduleOver(usb);
    std::uint8_t keys = 0;
    EXPECT_FALSE(keyboard->isLibraryLoaded());
    EXPECT_FALSE(keyboard->readKeys(keys));
    EXPECT_EQ(keys, 0xFF);
    EXPECT_TRUE(usb->takeCalls().empty());
}

TEST(UsbKeyboard, ConcurrentReadsAcrossUnplugAndReplug) {
    auto usb = std::make_shared<FakeUsb>();
    usb->plug({kKeyboardName}, 0xF0);
    auto keyboard = moduleOver(usb);
    std::atomic<bool> wrong{false};
    {
        std::vector<std::jthread> readers;
        for (int i = 0; i < 4; ++i) {
            readers.emplace_back([&](std::stop_token stop) {
                while (!stop.stop_requested()) {
                    std::uint8_t keys = 0;
                    const bool read = keyboard->readKeys(keys);
                    // The two allowed results are success with the plugged byte and failure with
                    // all released. A success with 0xFF or a failure with 0xF0 would mix the
                    // states of two moments.
                    if (read ? keys != 0xF0 : keys != 0xFF) wrong = true;
                }
            });
        }
        // Even rounds unplug and odd rounds plug in, so readers keep meeting a device that
        // vanishes or returns in the middle of a read.
        for (int i = 0; i < 300; ++i) {
            if (i % 2)
                usb->plug({kKeyboardName}, 0xF0);
            else
                usb->plug({}, std::nullopt);
            std::this_thread::yield();
        }
        usb->plug({kKeyboardName}, 0xF0);
    }
    EXPECT_FALSE(wrong);
    std::uint8_t keys = 0;
    // Succeeds even if the last reader left the module closed, since the read reopens it.
    EXPECT_TRUE(keyboard->readKeys(keys));
    // The device is open at most once: every open has been matched by a close.
    const Calls calls = usb->takeCalls();
    // The log was not emptied in this test, so it still includes the open made by the constructor.
    // One open more than closes means the device is open now.
    const auto opens = std::count(calls.begin(), calls.end(), "open 0");
    const auto closes = std::count(calls.begin(), calls.end(), "close");
    EXPECT_TRUE(opens == closes || opens == closes + 1) << opens << " opens, " << closes << " closes";
}

// Uses the default driver instead of a fake, so it expects a machine with no such keyboard
// attached.
TEST(UsbKeyboard, RealDriverOnThisMachineFindsNoKeyboard) {
    CUsbKeyboardModule keyboard;
    std::uint8_t keys = 0;
    EXPECT_FALSE(keyboard.isFound());
    EXPECT_FALSE(keyboard.readKeys(keys));
    EXPECT_EQ(keys, 0xFF);
}

// A PTT held on a keyboard line is let go when that keyboard goes away.
struct LineCase {
    const char* name;
    // 0 to 7 are the data bits, 8 is BUSY, 9 to 16 are the USB bits 0 to 7; other numbers are no
    // line and never count as pressed.
    int line;
    std::uint8_t data, status;
    std::optional<std::uint8_t> usbKeys;  ///< nullopt: USB keyboard unplugged
    bool pressed;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class KeyboardLine : public testing::TestWithParam<LineCase> {};

TEST_P(KeyboardLine, PressedOnlyWhileTheKeyboardIsThere) {
    const LineCase& c = GetParam();
    auto ports = std::make_shared<FakePorts>();
    ports->reported[1] = 0x378;
    ports->registers = {{0x378, c.data}, {0x379, c.status}};
    auto usb = std::make_shared<FakeUsb>();
    // The keyboard is present with all keys held while the module is built, so the unplugged case
    // starts from a device that was open.
    usb->plug({kKeyboardName}, 0x00);
    CLptPort port(std::make_unique<FakePortIo>(ports));
    CUsbKeyboardModule keyboard(std::make_unique<FakeFtdiDriver>(usb));
    // Only now does the state under test begin; the module has to notice it during the read that
    // the line check makes.
    if (c.usbKeys)
        usb->plug({kKeyboardName}, c.usbKeys);
    else
        usb->plug({}, std::nullopt);
    EXPECT_EQ(orca::keyboard::keyboardLinePressed(port, keyboard, c.line), c.pressed);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, KeyboardLine,
    testing::Values(LineCase{"DataLineReadsZero", 3, 0xF7, 0x00, 0xFF, true},
                    LineCase{"DataLineReadsOne", 3, 0x08, 0x00, 0xFF, false},
                    LineCase{"BusySet", 8, 0xFF, 0x80, 0xFF, true},
                    LineCase{"BusyClear", 8, 0x00, 0x00, 0xFF, false},
                    LineCase{"HeldDataLineKeyboardGone", 3, 0x00, 0x08, 0xFF, false},
                    LineCase{"HeldBusyKeyboardGone", 8, 0x00, 0xC0, 0xFF, false},
                    LineCase{"UsbBitZero", 9, 0xFF, 0x00, 0xFE, true},
                    LineCase{"UsbBitSevenReleased", 16, 0xFF, 0x00, 0x7F | 0x80, false},
                    LineCase{"HeldUsbBitKeyboardUnplugged", 9, 0xFF, 0x00, std::nullopt, false},
                    LineCase{"NoLine", 17, 0x00, 0x00, 0x00, false},
                    LineCase{"NegativeLine", -1, 0x00, 0x00, 0x00, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
