// The parallel-port keyboard over fake port registers, and the ppdev layer over
// a fake proc tree.
#include "KeyboardFakes.h"
#include "keyboard/LptPort.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>
#include <vector>

namespace {

using namespace orca::test;
using Range = std::pair<std::uint16_t, std::uint16_t>;

// The fake registers are shared, not handed over, so a test can change them under a living port
// and still inspect them after the port is destroyed.
std::unique_ptr<CLptPort> portOver(const std::shared_ptr<FakePorts>& ports) {
    return std::make_unique<CLptPort>(std::make_unique<FakePortIo>(ports));
}

struct ClampCase {
    const char* name;
    int value;
    int stored;
};
void PrintTo(const ClampCase& c, std::ostream* os) { *os << c.name; }

class LptClamp : public testing::TestWithParam<ClampCase> {};

// The setter takes 1 to 64504; after a value outside that range the address reads 0x378.
TEST_P(LptClamp, OnlyAddressesFromOneBelow64505AreStored) {
    auto port = portOver(std::make_shared<FakePorts>());
    port->setBaseAddress(GetParam().value);
    EXPECT_EQ(port->getBaseAddress(), GetParam().stored);
}

// Both edges are tested from either side: 0 and 1 below, 64504 and 64505 above.
INSTANTIATE_TEST_SUITE_P(Addresses, LptClamp,
                         testing::Values(ClampCase{"Zero", 0, 0x378}, ClampCase{"One", 1, 1},
                                         ClampCase{"LastAccepted", 64504, 64504},
                                         ClampCase{"FirstRefused", 64505, 0x378},
                                         ClampCase{"Top", 65535, 0x378}, ClampCase{"Negative", -1, 0x378}),
                         [](const auto& info) { return std::string(info.param.name); });

// reported maps a port number, counted from 1, to the base address the system gives for it; a
// number left out is a port that does not exist.
struct SearchCase {
    const char* name;
    std::map<int, std::uint32_t> reported;
    const char* portName;
    int base;
};
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class LptSearch : public testing::TestWithParam<SearchCase> {};

// The search runs in the constructor, so the reported ports must be set before the port is built.
TEST_P(LptSearch, FirstReportedPortWinsElseLpt3) {
    auto ports = std::make_shared<FakePorts>();
    ports->reported = GetParam().reported;
    auto port = portOver(ports);
    EXPECT_EQ(port->getName(), QString::fromLatin1(GetParam().portName));
    EXPECT_EQ(port->getBaseAddress(), GetParam().base);
    // Whatever was found is open.
    EXPECT_EQ(ports->with([](const FakePorts& p) { return p.enabled.count(std::uint16_t(GetParam().base)); }), 1u);
}

// Port 1 wins even when port 2 is reported too. LPT3 is a fixed fallback at 0x3BC: in the last
// case the 0x1234 reported for port 3 must be ignored.
INSTANTIATE_TEST_SUITE_P(
    Ports, LptSearch,
    testing::Values(SearchCase{"Port1Reported", {{1, 0x278}, {2, 0x3BC}}, "LPT1", 0x278},
                    SearchCase{"OnlyPort2", {{2, 0x278}}, "LPT2", 0x278},
                    SearchCase{"NoneGivesLpt3", {}, "LPT3", 0x3BC},
                    SearchCase{"Port3NeverAsked", {{3, 0x1234}}, "LPT3", 0x3BC}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LptPort, OpenSwitchesDataLinesToInputKeepingOtherBits) {
    auto ports = std::make_shared<FakePorts>();
    ports->reported[1] = 0x378;
    ports->registers[0x37A] = 0x0B;
    ports->registers[0x77A] = 0x15;
    auto port = portOver(ports);
    // The register at base + 2 gains bits 0x04 and 0x20: 0x0B | 0x24 = 0x2F. The one at base +
    // 0x402 gains 0x20: 0x15 | 0x20 = 0x35.
    EXPECT_EQ(ports->get(0x37A), 0x2F);
    EXPECT_EQ(ports->get(0x77A), 0x35);
    // Two ranges are opened, in this order: the three registers from the base, then the single one
    // at base + 0x402, here 0x77A.
    EXPECT_EQ(ports->enables, (std::vector<Range>{{0x378, 0x37A}, {0x77A, 0x77A}}));
}

TEST(LptPort, ReadIsDataInLowByteAndStatusInHighByte) {
    auto ports = std::make_shared<FakePorts>();
    ports->reported[1] = 0x378;
    ports->registers[0x378] = 0x5A;
    ports->registers[0x379] = 0x87;
    // Status 0x87 moves up eight bits and data 0x5A stays below, giving 0x875A.
    EXPECT_EQ(portOver(ports)->read(), 0x875A);
}

TEST(LptPort, ReopenDisablesTheOldRangesAndEnablesTheNew) {
    auto ports = std::make_shared<FakePorts>();
    ports->reported[1] = 0x378;
    auto port = portOver(ports);
    // Drops the ranges enabled by the constructor, so that the list below holds only those of the
    // reopen.
    ports->enables.clear();
    port->reopen(0x278);
    EXPECT_EQ(port->getBaseAddress(), 0x278);
    EXPECT_EQ(ports->disables, (std::vector<Range>{{0x378, 0x37A}, {0x77A, 0x77A}}));
    EXPECT_EQ(ports->enables, (std::vector<Range>{{0x278, 0x27A}, {0x67A, 0x67A}}));
    // The set holds the first address of each range still enabled; none of the old port may remain
    // in it.
    EXPECT_EQ(ports->enabled, (std::set<std::uint16_t>{0x278, 0x67A}));
    // Destroying the port has to give its ranges back.
    port.reset();
    EXPECT_TRUE(ports->enabled.empty());
}

TEST(LptPort, LoadedAddressReopensOnlyWhenItMoves) {
    auto ports = std::make_shared<FakePorts>();
    ports->reported[1] = 0x378;
    auto port = portOver(ports);
    port->loadBaseAddress(0x378);
    // A reopen begins by disabling the old ranges, so an empty list shows that the same address
    // caused none.
    EXPECT_TRUE(ports->disables.empty());
    // Stored as the file has it, past the setter's clamp.
    port->loadBaseAddress(0);
    EXPECT_EQ(port->getBaseAddress(), 0);
    EXPECT_TRUE(ports->enabled.empty());
    // With no port open, a read gives all ones instead of touching a register.
    EXPECT_EQ(port->read(), 0xFFFF);
    // Whatever the file says, nothing past the 16-bit port space is touched.
    for (int outside : {64510, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
        // 64510 is the first address whose extra register falls outside: 64510 + 0x402 = 65536.
        // The int limits cover values for which adding an offset could overflow or stay negative.
        port->loadBaseAddress(outside);
        EXPECT_TRUE(ports->enabled.empty()) << outside;
    }
    // A good address after the refused ones opens normally, so a bad value leaves no lasting state
    // behind.
    port->loadBaseAddress(956);
    EXPECT_EQ(ports->enabled, (std::set<std::uint16_t>{956, 956 + 0x402}));
}

TEST(LptPort, RangeThatIsNoPortsIsNeitherWrittenNorRead) {
    auto ports = std::make_shared<FakePorts>();
    ports->refuse = true;
    // Zeros here would read as a present keyboard with all data lines pressed, so a result of
    // 0xFFFF cannot have come from these registers.
    ports->registers[0x3BC] = 0x00;
    ports->registers[0x3BD] = 0x00;
    auto port = portOver(ports);
    EXPECT_TRUE(ports->writes.empty());
    EXPECT_EQ(port->read(), 0xFFFF);
    // 0xFFFF works as the value for no keyboard: its high byte has the absence bits 0x08 and 0x40
    // set, and its low byte has all data lines released.
    EXPECT_FALSE(CLptPort::keyboardPresent(port->read()));
}

TEST(LptPort, ReadsOnSeveralThreadsDuringReopensSeeOnePortAtATime) {
    auto ports = std::make_shared<FakePorts>();
    ports->reported[1] = 0x378;
    // Each port's data and status carry its own mark.
    ports->registers = {{0x378, 0x11}, {0x379, 0x10}, {0x278, 0x22}, {0x279, 0x20}};
    auto port = portOver(ports);
    std::atomic<bool> torn{false};
    {
        // Leaving the block destroys the jthreads, which asks them to stop and joins them. The
        // flag is therefore read after the last reader has ended, and the port outlives them all.
        std::vector<std::jthread> readers;
        for (int i = 0; i < 4; ++i) {
            readers.emplace_back([&](std::stop_token stop) {
                while (!stop.stop_requested()) {
                    const std::uint16_t r = port->read();
                    // Only whole pairs are allowed. 0x2011 would be data of one port with status
                    // of the other, and 0xFFFF would be a read between closing one and opening the
                    // next.
                    if (r != 0x1011 && r != 0x2022) torn = true;
                }
            });
        }
        for (int i = 0; i < 500; ++i) port->reopen(i % 2 ? 0x378 : 0x278);
    }
    EXPECT_FALSE(torn);
}

// The ppdev layer over a fake tree: proc entries give the bases; the device
// files are plain files, which refuse the driver's claim.
class PpdevPorts : public testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep tests that run at the same time out of each other's tree.
        root = std::filesystem::temp_directory_path() /
               ("orca-ppdev-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        // The entry parport0 is port 1, and so on. 888 is 0x378 and 632 is 0x278; the second
        // number on a line must be ignored, and the third entry has no number to find.
        writeBase(0, "888\t1912\n");
        writeBase(1, "632\t-1\n");
        writeBase(2, "abc\n");
        std::filesystem::create_directories(root / "dev");
        // Left empty so that any byte written to it shows in its size.
        std::ofstream(root / "dev/parport0") << "";
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    void writeBase(int n, const char* text) {
        const auto dir = root / "proc/sys/dev/parport" / ("parport" + std::to_string(n));
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "base-addr") << text;
    }
    std::filesystem::path root;
};

TEST_F(PpdevPorts, BaseIsTheFirstNumberOfEachPortsEntry) {
    auto io = orca::keyboard::makePpdevPortIo(root);
    EXPECT_EQ(io->parallelPortBase(1), 888u);
    EXPECT_EQ(io->parallelPortBase(2), 632u);
    EXPECT_EQ(io->parallelPortBase(3), 0u);  // not a number
    EXPECT_EQ(io->parallelPortBase(4), 0u);  // no entry
    // Ports count from 1 and entries from 0, so port 0 has no entry and gives 0, the answer for no
    // port.
    EXPECT_EQ(io->parallelPortBase(0), 0u);
}

TEST_F(PpdevPorts, AddressNoPortHasWritesNothingAndReadsAsNoKeyboard) {
    auto io = orca::keyboard::makePpdevPortIo(root);
    // The tree has ports at 888 and 632 only, so no device belongs to 0x3BC. The write and read
    // that follow must cope with the refused range.
    EXPECT_FALSE(io->enablePorts(0x3BC, 0x3BE));
    io->writePort(0x3BE, 0x24);
    EXPECT_EQ(io->readPort(0x3BD), 0xFF);

    CLptPort port(orca::keyboard::makePpdevPortIo(root));
    // This address fits the 16-bit port space but matches no entry, so the whole path through
    // CLptPort ends in the value for no keyboard.
    port.reopen(0x1234);
    EXPECT_EQ(port.read(), 0xFFFF);
    EXPECT_FALSE(CLptPort::keyboardPresent(port.read()));
}

TEST_F(PpdevPorts, DeviceThatRefusesTheClaimIsNotOpened) {
    // LPT1 at 888 is found, but its device is no parallel port.
    CLptPort port(orca::keyboard::makePpdevPortIo(root));
    // Name and address come from the search and stay as found, even though opening the device then
    // fails.
    EXPECT_EQ(port.getName(), QStringLiteral("LPT1"));
    EXPECT_EQ(port.getBaseAddress(), 888);
    EXPECT_EQ(port.read(), 0xFFFF);
    // A size of zero shows that the switch to input was not written into the plain file.
    EXPECT_EQ(std::filesystem::file_size(root / "dev/parport0"), 0u);
}

}  // namespace
