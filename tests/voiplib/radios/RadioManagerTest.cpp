/*
 * Runs the radio adapters against a fake link that keeps requests, events and properties in
 * memory, so neither gateway nor radio is needed. The tests make an adapter by model id, hand it
 * GPIO, serial or upgrade notices through processPacket, and then look at the link's accumulated
 * properties, its listeners, its event list or the message sink. Tables cover the pin levels of
 * the models, while single tests cover the order of delivery, dropped notices and failures. The
 * rest checks power switching, the configuration block and the choice of adapter by id. The link
 * goes to the adapter by reference, so it is declared first and outlives it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "AdapterStreams.h"
#include "FakeRadioLink.h"
#include "wire/LibraryMessages.h"
#include "nox/MessageSink.h"
#include "radios/GmRadioManager.h"
#include "radios/RadioManagerFactory.h"

namespace {

using nox::RadioManager;
using nox::RadioProperties;
using nox::RadioProperty;
using nox::ReturnValue;
using nox::test::Bytes;
using nox::test::makeProperties;
using nox::test::Call;
using nox::test::FakeRadioLink;
using nox::test::RecordingListener;

// These ids are what the factory is asked for and what getModelId has to return, so they must stay
// equal to the library's numbering.
constexpr std::uint16_t Gm360 = 0;
constexpr std::uint16_t Tk7180 = 1;
constexpr std::uint16_t Gm380 = 2;
constexpr std::uint16_t Gm660 = 3;
constexpr std::uint16_t Gm1280 = 4;
// The upgrade, power and factory tests loop over this list. The codecs in GpioCode and the rows of
// the identity test are separate lists, so a new model has to be added there as well.
const std::vector<std::uint16_t> AllModels{Gm360, Tk7180, Gm380, Gm660, Gm1280};

// FF 34 00 03 F0 40: the clear-all frame, which every model but the TK-7180 knows.
const Bytes ClearAll{0xFF, 0x34, 0x00, 0x03, 0xF0, 0x40};

// Throws instead of returning null, so that an id without an adapter ends the test with a message
// and not with a null dereference. The factory tests call createRadioManager directly, because
// there null is one of the expected results.
std::unique_ptr<RadioManager> adapterFor(std::uint16_t model, FakeRadioLink& link) {
    auto adapter = nox::createRadioManager(model, link);
    if (!adapter) {
        throw std::runtime_error("no adapter for model " + std::to_string(model));
    }
    return adapter;
}

// ---------------------------------------------------------------------------------
// GPIO notices through each model's adapter

struct GpioCase {
    // Becomes part of the test's name, so it must be unique in the table and may hold only
    // characters that GoogleTest accepts in names.
    const char* name;
    std::uint16_t model;
    // Marks the lines the notice reports; a bit of value counts only where the same bit is set
    // here.
    std::uint32_t mask;
    std::uint32_t value;
    // Compared with the whole set, which starts empty, so a property too many fails the case just
    // as an absent one does.
    RadioProperties expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to live in the namespace of the
// type. Without it a failure would print the raw bytes of the struct.
void PrintTo(const GpioCase& c, std::ostream* os) { *os << c.name; }

class GpioDecode : public testing::TestWithParam<GpioCase> {};

TEST_P(GpioDecode, NoticeBecomesTheModelsProperties) {
    const GpioCase& c = GetParam();
    FakeRadioLink link;
    auto adapter = adapterFor(c.model, link);

    // True means that the notice was taken, not that it held a known line: the rows with an empty
    // expectation need true as well.
    EXPECT_TRUE(adapter->processPacket(nox::test::gpioNotice(c.mask, c.value)));
    EXPECT_EQ(link.properties, c.expected);
}

// Squelch is active low, while availability and the aux read-back are active high. In
// AllThreeInputsTk7180 the mask 0xC10 is 0x800 + 0x400 + 0x10 and the value 0x400 raises only the
// squelch line, so all three properties come out false. In ValueOutsideTheMaskIsIgnored the value
// 0x410 has bits 0x400 and 0x10, but the mask names only 0x800, which is low, so just
// RadioAvailable false remains. OutputLinesAreNoInputs reports 0x08 and 0x02, which are only ever
// driven.
INSTANTIATE_TEST_SUITE_P(
    Models, GpioDecode,
    testing::Values(
        GpioCase{"AvailableLineHighGm360", Gm360, 0x800, 0x800, makeProperties({{RadioProperty::RadioAvailable, true}})},
        GpioCase{"AvailableLineLowGm1280", Gm1280, 0x800, 0, makeProperties({{RadioProperty::RadioAvailable, false}})},
        GpioCase{"SquelchLineLowGm360", Gm360, 0x400, 0, makeProperties({{RadioProperty::SquelchActivated, true}})},
        GpioCase{"SquelchLineHighGm380", Gm380, 0x400, 0x400, makeProperties({{RadioProperty::SquelchActivated, false}})},
        GpioCase{"SquelchLineLowTk7180", Tk7180, 0x400, 0, makeProperties({{RadioProperty::SquelchActivated, true}})},
        GpioCase{"NoSquelchLineOnGm660", Gm660, 0x400, 0, {}},
        GpioCase{"NoSquelchLineOnGm1280", Gm1280, 0x400, 0, {}},
        GpioCase{"AuxReadBackGm380", Gm380, 0x10, 0x10, makeProperties({{RadioProperty::AuxState, true}})},
        GpioCase{"AllThreeInputsTk7180", Tk7180, 0xC10, 0x400,
                 makeProperties({{RadioProperty::SquelchActivated, false},
                        {RadioProperty::RadioAvailable, false},
                        {RadioProperty::AuxState, false}})},
        // Every line reported: the model without a squelch line still reports none.
        GpioCase{"EveryLineGm660", Gm660, 0xFFFFFFFF, 0,
                 makeProperties({{RadioProperty::RadioAvailable, false}, {RadioProperty::AuxState, false}})},
        GpioCase{"ValueOutsideTheMaskIsIgnored", Gm360, 0x800, 0x410, makeProperties({{RadioProperty::RadioAvailable, false}})},
        GpioCase{"OutputLinesAreNoInputs", Gm380, 0x0A, 0x0A, {}},
        GpioCase{"EmptyMask", Gm360, 0, 0xFFFFFFFF, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The reverse direction of GpioCase: properties go in, and the lines to drive come out.
struct CodeCase {
    const char* name;
    RadioProperties properties;
    nox::GpioPinsState expected;
};

void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class GpioCode : public testing::TestWithParam<CodeCase> {};

TEST_P(GpioCode, PropertiesBecomeOutputLevelsOnEveryModel) {
    const CodeCase& c = GetParam();
    // Coding needs neither link nor adapter, so the codecs are built directly. All of them must
    // give the same outputs, although their inputs differ in the squelch line.
    const std::vector<std::shared_ptr<const nox::GpioCodec>> codecs{
        std::make_shared<nox::GM360GpioCodec>(), std::make_shared<nox::GM380GpioCodec>(),
        std::make_shared<nox::GM660GpioCodec>(), std::make_shared<nox::GM1280GpioCodec>(),
        std::make_shared<nox::TK7180GpioCodec>()};
    for (const auto& codec : codecs) {
        // The radio type in the message tells which codec of the loop failed.
        EXPECT_EQ(codec->code(c.properties), c.expected) << static_cast<int>(codec->getRadioType());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, GpioCode,
    testing::Values(CodeCase{"RadioOnDrivesItsLineLow", makeProperties({{RadioProperty::RadioOn, true}}), {0x08, 0}},
                    CodeCase{"RadioOffDrivesItsLineHigh", makeProperties({{RadioProperty::RadioOn, false}}), {0x08, 0x08}},
                    CodeCase{"Output2OffIsHigh", makeProperties({{RadioProperty::Output2, false}}), {0x02, 0x02}},
                    CodeCase{"AuxOnIsHigh", makeProperties({{RadioProperty::Aux, true}}), {0x10, 0x10}},
                    CodeCase{"AllOutputs",
                             makeProperties({{RadioProperty::RadioOn, true},
                                    {RadioProperty::Output2, true},
                                    {RadioProperty::Aux, false}}),
                             {0x1A, 0}},
                    CodeCase{"InputsDriveNothing",
                             makeProperties({{RadioProperty::SquelchActivated, true}, {RadioProperty::AuxState, true}}),
                             {0, 0}},
                    CodeCase{"NothingSet", {}, {0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------
// Notice handling

TEST(RadioManagerNotices, MergeIntoTheAccumulatedSetThenTellEveryListenerInOrder) {
    FakeRadioLink link;
    // The old false has to be overwritten by the notice, and the name, which a GPIO notice does
    // not carry, has to survive the merge.
    link.properties = makeProperties({{RadioProperty::RadioAvailable, false}, {RadioProperty::PttUserName, "anna"}});
    // Both listeners write into the link's own event list, which puts their calls and the link's
    // name decoding into one comparable order.
    RecordingListener first(&link.events, "first");
    RecordingListener second(&link.events, "second");
    link.listeners = {&first, &second};
    auto adapter = adapterFor(Gm360, link);

    ASSERT_TRUE(adapter->processPacket(nox::test::gpioNotice(0x800, 0x800)));

    const RadioProperties expected =
        makeProperties({{RadioProperty::RadioAvailable, true}, {RadioProperty::PttUserName, "anna"}});
    EXPECT_EQ(link.properties, expected);
    // The user name is decoded before the first listener runs, so listeners get a set that is
    // already complete.
    EXPECT_EQ(link.events, (std::vector<std::string>{"decodePttUserName", "first", "second"}));
    // The manager's own set, not a copy.
    ASSERT_EQ(first.addresses.size(), 1u);
    EXPECT_EQ(first.addresses[0], &link.properties);
    EXPECT_EQ(second.addresses[0], &link.properties);
}

TEST(RadioManagerNotices, EmptyDecodesStillTellTheListeners) {
    // A notice that decodes to nothing is still a notice: it returns true and leads to one
    // listener call with the unchanged set.
    FakeRadioLink link;
    link.properties = makeProperties({{RadioProperty::AuxState, true}});
    RecordingListener listener;
    link.listeners = {&listener};
    auto adapter = adapterFor(Gm380, link);

    EXPECT_TRUE(adapter->processPacket(nox::test::gpioNotice(0, 0)));
    EXPECT_TRUE(adapter->processPacket(nox::test::serialNotice({})));

    ASSERT_EQ(listener.seen.size(), 2u);
    EXPECT_EQ(listener.seen[0], makeProperties({{RadioProperty::AuxState, true}}));
    EXPECT_EQ(listener.seen[1], makeProperties({{RadioProperty::AuxState, true}}));
}

TEST(RadioManagerNotices, AListenerThatRemovesAnEntryRemovesItFromTheManager) {
    FakeRadioLink link;
    RecordingListener listener;
    // Plays a listener that consumes the flag once it has handled the new display content.
    listener.action = [](RadioProperties& set) { set.remValue(RadioProperty::DisplayUpdated); };
    link.listeners = {&listener};
    auto adapter = adapterFor(Gm380, link);

    // The clear-all frame sets both DisplayUpdated and DisplayControl, so the checks below can
    // tell the removed entry from one that must stay.
    ASSERT_TRUE(adapter->processPacket(nox::test::serialNotice(ClearAll)));
    EXPECT_FALSE(link.properties.isValueSet(RadioProperty::DisplayUpdated));
    EXPECT_TRUE(link.properties.isValueSet(RadioProperty::DisplayControl));
    // This notice touches only the aux line. If the flag showed up again in the second call, it
    // could only be left over from the first one.
    ASSERT_TRUE(adapter->processPacket(nox::test::gpioNotice(0x10, 0)));
    EXPECT_FALSE(listener.seen[1].isValueSet(RadioProperty::DisplayUpdated));
}

// Each row spoils one condition and leaves the other two good, so a dropped notice can be traced
// to that condition.
struct GateCase {
    const char* name;
    bool connected;
    bool busy;
    // A number rather than a flag: with 0 notices are taken, with 1 they are dropped.
    int broken;
};

void PrintTo(const GateCase& c, std::ostream* os) { *os << c.name; }

class RadioManagerGate : public testing::TestWithParam<GateCase> {};

TEST_P(RadioManagerGate, NoticesAreDroppedAndSerialBytesNotEvenBuffered) {
    const GateCase& c = GetParam();
    FakeRadioLink link;
    link.connected = c.connected;
    link.busy = c.busy;
    link.broken = c.broken;
    RecordingListener listener;
    link.listeners = {&listener};
    auto adapter = adapterFor(Gm380, link);

    EXPECT_FALSE(adapter->processPacket(nox::test::gpioNotice(0x800, 0x800)));
    EXPECT_FALSE(adapter->processPacket(nox::test::serialNotice(ClearAll)));
    EXPECT_TRUE(link.properties.empty());
    EXPECT_TRUE(listener.seen.empty());
    // An empty event list also shows that the user name was not decoded, so the notice was turned
    // away before any work on the link.
    EXPECT_TRUE(link.events.empty());

    // Once the link takes notices again, the dropped frame is not there to decode.
    link.connected = true;
    link.busy = false;
    link.broken = 0;
    // The empty notice brings no bytes of its own, so a property appearing now could only come
    // from bytes kept while the link refused notices.
    EXPECT_TRUE(adapter->processPacket(nox::test::serialNotice({})));
    EXPECT_TRUE(link.properties.empty());
}

INSTANTIATE_TEST_SUITE_P(Conditions, RadioManagerGate,
                         testing::Values(GateCase{"NotConnected", false, false, 0}, GateCase{"Busy", true, true, 0},
                                         GateCase{"Broken", true, false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// An adapter of no model: without a codec and a decoder it can take no notice.
class BareRadioManager final : public RadioManager {
public:
    // The two null pointers take the place of codec and decoder. The overrides below return only
    // fixed answers, so everything else the test sees is the behaviour of the base class.
    explicit BareRadioManager(nox::RadioLink& link) : RadioManager(link, nullptr, nullptr) {}
    int getSerialPort() const override { return 0; }
    int getDisplayRowsNumber() const override { return 1; }
    std::uint16_t getProducerId() const override { return 9; }
    std::uint16_t getModelId() const override { return 99; }
    const char* getModelName() const override { return "bare"; }
};

TEST(RadioManagerNotices, WithoutCodecOrDecoderNoticesAreDropped) {
    FakeRadioLink link;
    RecordingListener listener;
    link.listeners = {&listener};
    BareRadioManager adapter(link);

    // A fresh link is willing to take notices, as the other tests show, so the refusal here comes
    // from the null codec and decoder.
    EXPECT_FALSE(adapter.processPacket(nox::test::gpioNotice(0x800, 0x800)));
    EXPECT_FALSE(adapter.processPacket(nox::test::serialNotice(ClearAll)));
    EXPECT_TRUE(listener.seen.empty());
    // The base's defaults: nothing to request, no power switching, characters kept.
    EXPECT_EQ(adapter.requestRadioData(nox::QueryGpio, nullptr), (ReturnValue{nox::NotAvailable, nox::NoState}));
    EXPECT_EQ(adapter.sendPressKey(32, true, true), (ReturnValue{nox::NotAvailable, nox::NoState}));
    EXPECT_EQ(adapter.setRadioOnOff(true), (ReturnValue{nox::NotAvailable, nox::NoState}));
    EXPECT_EQ(adapter.convertCharToWindows1250(0xA1), 0xA1);
    // NotAvailable is answered by the adapter itself; not even the attempt to switch the power
    // reaches the link.
    EXPECT_TRUE(link.requests.empty());
    // Entry 2 is the squelch line's bit number, which a model with such a line has to set itself.
    EXPECT_EQ(adapter.getRadioConfig().lineBytes[2], RadioManager::RadioManagerConfig::NoLine);
}

TEST(RadioManagerNotices, OtherTypesAreNotTheAdaptersBusiness) {
    FakeRadioLink link;
    RecordingListener listener;
    link.listeners = {&listener};
    auto adapter = adapterFor(Gm360, link);

    // Only the type is filled in, so the refusal has to rest on it. False leaves the packet to the
    // caller.
    for (const std::int32_t type : {nox::RecordType::AsyncPttChanged, nox::RecordType::AsyncSquelchChanged,
                                    nox::RecordType::PassThroughData, nox::RecordType::ConnectionLost}) {
        nox::Packet packet;
        packet.header.type = type;
        EXPECT_FALSE(adapter->processPacket(packet)) << type;
    }
    EXPECT_TRUE(listener.seen.empty());
}

TEST(RadioManagerNotices, FailuresOfListenersAndOfTheManagerTurnIntoFalse) {
    FakeRadioLink link;
    RecordingListener throwing;
    // The exception must not escape from processPacket; the caller sees only false.
    throwing.action = [](RadioProperties&) { throw std::runtime_error("listener failed"); };
    RecordingListener after;
    link.listeners = {&throwing, &after};
    auto adapter = adapterFor(Gm360, link);

    EXPECT_FALSE(adapter->processPacket(nox::test::gpioNotice(0x800, 0x800)));
    // The decode was merged before the listener failed.
    EXPECT_TRUE(link.properties.isValueSet(RadioProperty::RadioAvailable));

    link.listeners = {&after};
    // The hook runs after the merge and before the listeners, so throwing here keeps the notice
    // from reaching any of them.
    link.onDecodePttUserName = [] { throw std::runtime_error("name failed"); };
    EXPECT_FALSE(adapter->processPacket(nox::test::serialNotice(ClearAll)));
    // Covers both failures: a throwing listener ends the round for those after it, and a failed
    // name decoding keeps the round from starting.
    EXPECT_TRUE(after.seen.empty());
}

TEST(RadioManagerNotices, ASerialCountBeyondTheRecordTakesNoBytes) {
    FakeRadioLink link;
    auto adapter = adapterFor(Gm380, link);

    // The clear frame is in the data, but the count claims more than a record holds.
    EXPECT_TRUE(adapter->processPacket(nox::test::serialNotice(ClearAll, nox::MaxRecordData + 1)));
    // The notice counts as taken, but an impossible count is treated as no bytes at all instead of
    // being cut down to the maximum, otherwise the clear frame would have been decoded.
    EXPECT_TRUE(link.properties.empty());
    // The largest count a record can carry is taken.
    Bytes full(nox::MaxRecordData, 0x00);
    // The frame sits at the very end of the record, so it is complete only if the last byte is
    // taken too. The zeros before it must not keep the decoder from finding its start.
    std::copy(ClearAll.begin(), ClearAll.end(), full.end() - static_cast<long>(ClearAll.size()));
    EXPECT_TRUE(adapter->processPacket(nox::test::serialNotice(full)));
    // The two characters equal the first and the fifth byte of ClearAll.
    EXPECT_EQ(link.properties.getValue(RadioProperty::DisplayControl).getString(), "\xFF\xF0");
}

// ---------------------------------------------------------------------------------
// The upgrade's outcome

class RecordingSink final : public nox::MessageSink {
public:
    // Keeps a reference, not a copy, because the state of the link has to be read later, at the
    // moment a message arrives.
    explicit RecordingSink(const FakeRadioLink& link) : link_(link) {}
    void showMessage(const nox::LibraryMessage& message) override {
        messages.push_back(message);
        // Sampled during the call: once processPacket has returned, nothing would tell whether
        // busy was cleared before or after the message.
        busyWhenShown.push_back(link_.busy);
    }
    std::vector<nox::LibraryMessage> messages;
    std::vector<bool> busyWhenShown;

private:
    const FakeRadioLink& link_;
};

class UpgradeStatus : public testing::Test {
protected:
    // The sink is registered globally, not per adapter. TearDown has to take it out again, since
    // the sink dies with the fixture and later tests would otherwise reach a dangling pointer.
    void SetUp() override { nox::setMessageSink(&sink); }
    void TearDown() override { nox::setMessageSink(nullptr); }

    FakeRadioLink link;
    // Declared after link because its initializer binds to it; members are initialized in the
    // order of declaration.
    RecordingSink sink{link};
};

TEST_F(UpgradeStatus, ShowsTheOutcomeThroughTheSinkAfterClearingBusy) {
    struct Case {
        std::uint32_t result;
        bool expected;
        nox::MessageId text;
        std::uint16_t language;
    };
    // Only 0 means success. 7 and 0xFFFFFFFF stand for the other results, the latter being the
    // largest the field can hold.
    const Case cases[] = {
        {0, true, nox::MessageId::UpgradeSucceeded, nox::LanguageEnglish},
        {7, false, nox::MessageId::UpgradeFailed, nox::LanguageEnglish},
        {0, true, nox::MessageId::UpgradeSucceeded, nox::LanguagePolish},
        {0xFFFFFFFF, false, nox::MessageId::UpgradeFailed, nox::LanguagePolish},
    };
    for (std::uint16_t model : AllModels) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "model " << model << " result " << c.result);
            link.language = c.language;
            link.busy = true;
            // The outcome is shown whatever state the link is in.
            link.connected = false;
            // Sink and link are shared by all rounds, so what an earlier round recorded has to go
            // before the counts are checked.
            sink.messages.clear();
            sink.busyWhenShown.clear();
            auto adapter = adapterFor(model, link);

            // For this type the return value is the outcome of the upgrade: a failed one gives
            // false although its message was shown and busy was cleared.
            EXPECT_EQ(adapter->processPacket(nox::test::upgradeNotice(c.result)), c.expected);

            ASSERT_EQ(sink.messages.size(), 1u);
            const nox::LibraryMessage& message = sink.messages[0];
            EXPECT_EQ(message.captionId, nox::MessageId::UpgradeFinished);
            EXPECT_EQ(message.textId, c.text);
            // The expected text is looked up through messageText, so this checks the choice of id
            // and language, not the wording.
            EXPECT_EQ(message.caption, nox::messageText(nox::MessageId::UpgradeFinished, c.language));
            EXPECT_EQ(message.text, nox::messageText(c.text, c.language));
            // One element, and it is false: one message was shown, and busy was already clear by
            // then.
            EXPECT_EQ(sink.busyWhenShown, std::vector<bool>{false});
            EXPECT_FALSE(link.busy);
        }
    }
}

// ---------------------------------------------------------------------------------
// Power, identity and the configuration block

TEST(RadioManagerPower, SwitchesThePowerLineActiveLowAndKeepsTheResult) {
    for (std::uint16_t model : AllModels) {
        SCOPED_TRACE(model);
        FakeRadioLink link;
        auto adapter = adapterFor(model, link);

        EXPECT_EQ(adapter->setRadioOnOff(true), (ReturnValue{nox::Done, nox::NoState}));
        // The link's answer is changed between the calls, so the second result shows that the
        // adapter passes it on and does not always report Done.
        link.answers.insert_or_assign(Call::SetGpioPins, ReturnValue{nox::Error, nox::NoState});
        EXPECT_EQ(adapter->setRadioOnOff(false), (ReturnValue{nox::Error, nox::NoState}));

        ASSERT_EQ(link.requests.size(), 2u);
        EXPECT_EQ(link.requests[0].call, Call::SetGpioPins);
        EXPECT_EQ(link.requests[0].value, 0u);
        EXPECT_EQ(link.requests[0].mask, 8u);
        EXPECT_EQ(link.requests[1].value, 8u);
        EXPECT_EQ(link.requests[1].mask, 8u);
    }
}

struct IdentityCase {
    std::uint16_t model;
    std::uint16_t producer;
    int rows;
    std::string name;
    /// The configuration block as the gateway reads it.
    Bytes config;
};

TEST(RadioManagerIdentity, EachModelNamesItselfAndFillsItsConfigurationBlock) {
    // gpioSetup 0x41FE, setupValue -153, line bytes 1 0 x 0, line A 9600 'n' stop
    // bits, line B 0xFFFFFFFF 'n' 1.
    auto block = [](std::uint8_t squelchBit, std::uint8_t stopBits) {
        // Numbers are stored with the low byte first: 0x41FE becomes FE 41 00 00, -153 is
        // 0xFFFFFF67 and becomes 67 FF FF FF, and 9600 is 0x2580 and becomes 80 25 00 00. The
        // parts add up to 24 bytes.
        return Bytes{0xFE, 0x41, 0x00, 0x00, 0x67, 0xFF, 0xFF, 0xFF, 0x01, 0x00, squelchBit, 0x00,
                     0x80, 0x25, 0x00, 0x00, 'n',  stopBits, 0xFF, 0xFF, 0xFF, 0xFF, 'n',  0x01};
    };
    // The squelch entry is a bit number: 10 belongs to the mask 0x400 (1 << 10) of the GPIO tests.
    // The GM-660 and GM-1280 have 0xFF there, matching their lack of a squelch line.
    const IdentityCase cases[] = {
        {Gm360, 0, 1, "Motorola GM-360", block(10, 1)},  {Tk7180, 1, 1, "Kenwood TK-7180", block(10, 2)},
        {Gm380, 0, 4, "Motorola GM-380", block(10, 1)},  {Gm660, 0, 1, "Motorola GM-660", block(0xFF, 1)},
        {Gm1280, 0, 4, "Motorola GM-1280", block(0xFF, 1)},
    };
    for (const IdentityCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRadioLink link;
        auto adapter = adapterFor(c.model, link);
        EXPECT_EQ(adapter->getModelId(), c.model);
        EXPECT_EQ(adapter->getProducerId(), c.producer);
        EXPECT_EQ(adapter->getDisplayRowsNumber(), c.rows);
        EXPECT_EQ(adapter->getModelName(), c.name);
        EXPECT_EQ(adapter->getSerialPort(), 0);

        const auto bytes = adapter->getRadioConfig().toBytes();
        EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), c.config);

        nox::MainConfig config;
        // A filler that differs from zero makes any write outside the block visible. The block
        // must cover just bytes 126 to 149 of the 202.
        config.bytes.fill(0xAA);
        adapter->getRadioConfig().writeTo(config);
        Bytes expected(202, 0xAA);
        std::copy(c.config.begin(), c.config.end(), expected.begin() + 126);
        EXPECT_EQ(Bytes(config.bytes.begin(), config.bytes.end()), expected);
    }
}

// ---------------------------------------------------------------------------------
// Loading by model id

TEST(RadioManagerFactory, MakesTheAdapterOfEachModelIdAndNoneForOthers) {
    FakeRadioLink link;
    for (std::uint16_t model : AllModels) {
        const auto adapter = nox::createRadioManager(model, link);
        ASSERT_NE(adapter, nullptr) << model;
        EXPECT_EQ(adapter->getModelId(), model);
    }
    // 5 and 6 lie directly behind the last known id. 0x100 has a low byte of 0, so a factory that
    // looked at one byte only would take it for Gm360.
    for (std::uint16_t model : {5, 6, 0x100, 0xFFFF}) {
        EXPECT_EQ(nox::createRadioManager(static_cast<std::uint16_t>(model), link), nullptr) << model;
    }
}

TEST(RadioManagerFactory, ReplacingByAnUnknownIdLeavesNoAdapter) {
    FakeRadioLink link;
    std::unique_ptr<RadioManager> adapter;

    // The pointer is passed by reference and replaced in place; starting from null is allowed.
    EXPECT_EQ(nox::replaceRadioManager(adapter, Gm380, link), (ReturnValue{nox::Done, nox::NoState}));
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(adapter->getModelId(), Gm380);
    EXPECT_EQ(nox::replaceRadioManager(adapter, Tk7180, link), (ReturnValue{nox::Done, nox::NoState}));
    EXPECT_EQ(adapter->getModelId(), Tk7180);

    // The old adapter is given up even though no new one can be made. After an Error a caller
    // holds null and must check before using it.
    EXPECT_EQ(nox::replaceRadioManager(adapter, 5, link), (ReturnValue{nox::Error, nox::NoState}));
    EXPECT_EQ(adapter, nullptr);
}

}  // namespace
