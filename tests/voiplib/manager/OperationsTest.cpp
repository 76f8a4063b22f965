// The base of every link state: each of the 46 operations, in its fixed place in
// the table, answers (NotAvailable, NoState) and leaves its arguments alone.

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <functional>
#include <string>

#include "nox/NoxVoIPLib.h"

namespace {

using namespace nox;

// The place of a virtual operation in the table, counting the destructor as place 0.
// Under the Itanium C++ ABI of x86 a pointer to a virtual member holds 1 + its byte
// offset in the table, and the destructor takes the first two entries.
template <class Member>
std::ptrdiff_t slotOf(Member member) {
    // A pointer to a member function is two words in this ABI: the function part and the
    // correction to apply to the object's address. Only the first is needed here.
    struct Representation {
        std::ptrdiff_t pointer;
        std::ptrdiff_t adjustment;
    };
    // Stops the build where member pointers have another size, since the copy below would then
    // read or leave bytes that do not belong.
    static_assert(sizeof(Member) == sizeof(Representation));
    Representation representation;
    // Copied bytewise because the language has no cast from a member pointer to an integer.
    std::memcpy(&representation, &member, sizeof representation);
    // With 8-byte entries the first operation lies behind the two destructor entries at byte 16,
    // so the pointer holds 17: (17 - 1) / 8 - 1 = 1. The next one holds 25 and gives 2.
    return (representation.pointer - 1) / static_cast<std::ptrdiff_t>(sizeof(void*)) - 1;
}

// What the operations get to change, so that the test can see that they did not.
struct Arguments {
    // The values here are mostly non-zero, so an operation that cleared or reset its argument
    // would be noticed.
    ParameterOpData parameter{{7, 3, 0}, {1, 2, 3}};
    std::uint32_t pins = 0x1234;
    SerialGMFrontEmuGetDisplay display{5, 5, {}, {}};
    // The literal is split because a hex escape takes in every hex digit that follows, and 'd' is
    // one. The bytes above 0x7F are ones that a character conversion could change.
    std::string text = "\xA3\xF3" "d\x9F";
    MainConfig config{{9, 8, 7}};
    in_addr address{htonl(INADDR_LOOPBACK)};
    std::uint8_t bytes[3] = {1, 2, 3};
};

// One row of the table: slot is the place written by hand, placed is the one the compiler really
// gave the operation, and call invokes it through a reference to the base, so that it is
// dispatched virtually.
struct Slot {
    std::ptrdiff_t slot;
    const char* name;
    std::ptrdiff_t placed;
    std::function<ReturnValue(Operations&, Arguments&)> call;
};

// The two callbacks only fill a parameter. They do nothing, so a call to them would not show in
// the test.
void noUser(const UserListEntry&, void*) {}
void noFileName(std::string&, void*) {}

// The written numbers are the fixed layout, so a row that no longer matches points to a moved
// operation, not to a number to be updated. Operations must not be overloaded, or slotOf could not
// tell which function &O::name means.
const std::vector<Slot>& slots() {
    using O = Operations;
    using A = Arguments;
    // Built on first use and shared by both tests. slotOf also runs on platforms where the second
    // test is skipped; its results are then not looked at.
    static const std::vector<Slot> table = {
        {1, "loadRadioManager", slotOf(&O::loadRadioManager), [](O& o, A&) { return o.loadRadioManager(2); }},
        {2, "connect", slotOf(&O::connect),
         [](O& o, A& a) {
             return o.connect("anna", "tajne", a.address, 10000, true, ShowMsgBox::All, AudioRenderer::DxSound, true,
                              noFileName, &a, 30);
         }},
        {3, "disconnect", slotOf(&O::disconnect), [](O& o, A&) { return o.disconnect(); }},
        {4, "accessServerParameter", slotOf(&O::accessServerParameter),
         [](O& o, A& a) { return o.accessServerParameter(a.parameter); }},
        {5, "tryToConnect", slotOf(&O::tryToConnect),
         [](O& o, A& a) { return o.tryToConnect("anna", "tajne", a.address, 10000, false); }},
        {6, "testConnection", slotOf(&O::testConnection), [](O& o, A&) { return o.testConnection(); }},
        {7, "getGpioPins", slotOf(&O::getGpioPins), [](O& o, A& a) { return o.getGpioPins(a.pins); }},
        {8, "setGpioPins", slotOf(&O::setGpioPins), [](O& o, A&) { return o.setGpioPins(0, 8); }},
        {9, "requestRadioData", slotOf(&O::requestRadioData),
         [](O& o, A& a) { return o.requestRadioData(QueryDisplay, &a.display); }},
        {10, "sendPressKey", slotOf(&O::sendPressKey), [](O& o, A&) { return o.sendPressKey(0x21, true, true); }},
        {11, "senderPlay", slotOf(&O::senderPlay), [](O& o, A&) { return o.senderPlay(true); }},
        {12, "requestPlayback", slotOf(&O::requestPlayback),
         [](O& o, A&) { return o.requestPlayback(true, true, false); }},
        {13, "convertToWindows1250", slotOf(&O::convertToWindows1250),
         [](O& o, A& a) { return o.convertToWindows1250(a.text); }},
        {14, "startSending", slotOf(&O::startSending), [](O& o, A&) { return o.startSending(); }},
        {15, "stopSending", slotOf(&O::stopSending), [](O& o, A&) { return o.stopSending(); }},
        {16, "startReceiving", slotOf(&O::startReceiving), [](O& o, A&) { return o.startReceiving(); }},
        {17, "stopReceiving", slotOf(&O::stopReceiving), [](O& o, A&) { return o.stopReceiving(); }},
        {18, "startTransmitting", slotOf(&O::startTransmitting), [](O& o, A&) { return o.startTransmitting(); }},
        {19, "stopTransmitting", slotOf(&O::stopTransmitting), [](O& o, A&) { return o.stopTransmitting(); }},
        {20, "getSquelchState", slotOf(&O::getSquelchState), [](O& o, A&) { return o.getSquelchState(); }},
        {21, "getPttState", slotOf(&O::getPttState), [](O& o, A&) { return o.getPttState(); }},
        {22, "manageSquelch", slotOf(&O::manageSquelch), [](O& o, A&) { return o.manageSquelch(); }},
        {23, "deactivateSquelch", slotOf(&O::deactivateSquelch), [](O& o, A&) { return o.deactivateSquelch(); }},
        {24, "activateSquelch", slotOf(&O::activateSquelch), [](O& o, A&) { return o.activateSquelch(); }},
        {25, "deactivateAux", slotOf(&O::deactivateAux), [](O& o, A&) { return o.deactivateAux(); }},
        {26, "activateAux", slotOf(&O::activateAux), [](O& o, A&) { return o.activateAux(); }},
        {27, "deactivateRadio", slotOf(&O::deactivateRadio), [](O& o, A&) { return o.deactivateRadio(); }},
        {28, "activateRadio", slotOf(&O::activateRadio), [](O& o, A&) { return o.activateRadio(); }},
        {29, "upgradeServer", slotOf(&O::upgradeServer),
         [](O& o, A& a) { return o.upgradeServer(FlashUpgradeData{{3, 0, 0, 0}, a.bytes}); }},
        {30, "iterateServerUsers", slotOf(&O::iterateServerUsers),
         [](O& o, A& a) { return o.iterateServerUsers(noUser, &a); }},
        {31, "getMainConfig", slotOf(&O::getMainConfig), [](O& o, A& a) { return o.getMainConfig(a.config); }},
        {32, "saveMainConfig", slotOf(&O::saveMainConfig), [](O& o, A& a) { return o.saveMainConfig(a.config); }},
        {33, "addUser", slotOf(&O::addUser), [](O& o, A&) { return o.addUser("jan", "haslo", {10, 0, 1}); }},
        {34, "deleteUser", slotOf(&O::deleteUser), [](O& o, A&) { return o.deleteUser("jan"); }},
        {35, "alterUser", slotOf(&O::alterUser), [](O& o, A&) { return o.alterUser("jan", "nowe", {20, 0, 0}); }},
        {36, "sendRestart", slotOf(&O::sendRestart), [](O& o, A&) { return o.sendRestart(); }},
        {37, "changeSerialMode", slotOf(&O::changeSerialMode),
         [](O& o, A&) { return o.changeSerialMode(1, SerialPassThroughOn); }},
        {38, "sendPassThroughData", slotOf(&O::sendPassThroughData),
         [](O& o, A& a) { return o.sendPassThroughData(1, a.bytes, 3); }},
        {39, "sendData", slotOf(&O::sendData), [](O& o, A& a) { return o.sendData(0, a.bytes, 3); }},
        {40, "gmFrontEmuAction", slotOf(&O::gmFrontEmuAction),
         [](O& o, A& a) { return o.gmFrontEmuAction(a.bytes, a.bytes, 3, 3, FrontEmuPress); }},
        {41, "gmFrontEmuGetDisplay", slotOf(&O::gmFrontEmuGetDisplay),
         [](O& o, A& a) { return o.gmFrontEmuGetDisplay(&a.display); }},
        {42, "sendFrameBufferStateReq", slotOf(&O::sendFrameBufferStateReq),
         [](O& o, A&) { return o.sendFrameBufferStateReq(); }},
        {43, "sendFrameBufferStateReqNoDisplay", slotOf(&O::sendFrameBufferStateReqNoDisplay),
         [](O& o, A&) { return o.sendFrameBufferStateReqNoDisplay(); }},
        {44, "sendGpioStateReq", slotOf(&O::sendGpioStateReq), [](O& o, A&) { return o.sendGpioStateReq(); }},
        {45, "addRendererConnection", slotOf(&O::addRendererConnection),
         [](O& o, A& a) { return o.addRendererConnection("anna", "tajne", a.address, 10001, true, ShowMsgBox::All); }},
        {46, "removeRendererConnection", slotOf(&O::removeRendererConnection),
         [](O& o, A& a) { return o.removeRendererConnection("anna", a.address, 10001); }},
    };
    return table;
}

TEST(Operations, EveryOperationOfTheBaseIsNotAvailableAndChangesNothing) {
    // Without this check a row dropped from the table would go unnoticed, as both tests visit only
    // the rows that exist.
    ASSERT_EQ(slots().size(), 46u);
    Operations operations;
    // All calls share one set of arguments, so a change made by an early operation is still there
    // at the comparison after the loop.
    Arguments arguments;
    for (const Slot& slot : slots()) {
        // Names the operation in a failure, since the check in the loop is the same for each row.
        // That check is an EXPECT, so one failing operation does not hide the others.
        SCOPED_TRACE(slot.name);
        EXPECT_EQ(slot.call(operations, arguments), ReturnValue(NotAvailable, NoState));
    }
    // A fresh set gets the same initial values from the member initialisers and serves as the
    // reference.
    const Arguments untouched;
    EXPECT_EQ(arguments.parameter, untouched.parameter);
    EXPECT_EQ(arguments.pins, untouched.pins);
    EXPECT_EQ(arguments.display, untouched.display);
    EXPECT_EQ(arguments.text, untouched.text);
    EXPECT_EQ(arguments.config, untouched.config);
}

// A virtual call goes by position in the table, so code built against one order would call the
// wrong operation after a change of order. A new virtual function placed before connect would move
// it from 2 to 3, and this row and the rows after it would fail; one added at the end moves none.
TEST(Operations, EveryOperationKeepsItsPlaceInTheTable) {
#if defined(__x86_64__) || defined(__i386__)
    for (const Slot& slot : slots()) {
        EXPECT_EQ(slot.placed, slot.slot) << slot.name;
    }
#else
    // Some other processors use a variant of this ABI that marks virtual members in the second
    // word, so taking 1 from the first would give wrong places there.
    GTEST_SKIP() << "reads pointers to members as the x86 C++ ABI lays them out";
#endif
}

}  // namespace
