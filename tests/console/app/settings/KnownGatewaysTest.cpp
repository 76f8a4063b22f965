// The pinned gateway certificates beside the settings file: which lines are read, and
// a pin stored at once for this user alone, the others kept.
#include "SettingsFileFixture.h"

#include "settings/KnownGateways.h"

#include <sys/stat.h>

#include <QDir>

#include <arpa/inet.h>

namespace {

using namespace orca::test;
using orca::settings::KnownGateway;

// The result is in network byte order, as inet_pton writes it, so its s_addr compares directly
// with a parsed one.
in_addr address(const char* dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    return a;
}

// The bytes count up from the seed and wrap at 256, so different seeds give different fingerprints
// and seed 0 gives 00, 01 and so on up to 1F.
nox::CertificateFingerprint fingerprint(std::uint8_t seed) {
    nox::CertificateFingerprint f{};
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<std::uint8_t>(seed + i);
    return f;
}

// The same 32 bytes as fingerprint(0), written out by hand so that the bare form is not checked
// against the formatter's own output.
const std::string kHex = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";
const std::string kColons = nox::formatFingerprint(fingerprint(0));

struct LineCase {
    const char* name;
    std::string line;
    bool read;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class KnownGatewayLine : public testing::TestWithParam<LineCase> {};

TEST_P(KnownGatewayLine, IsReadOnlyWhenWellFormed) {
    const std::vector<KnownGateway> read = orca::settings::parseKnownGateways(GetParam().line);
    // A rejected line gives an empty list, not an error. The assertion also guards the indexing
    // below.
    ASSERT_EQ(read.size(), GetParam().read ? 1u : 0u);
    if (!GetParam().read) return;
    EXPECT_EQ(read[0].address.s_addr, address("10.1.2.3").s_addr);
    // The port is a plain number in host order, unlike the address.
    EXPECT_EQ(read[0].port, 5000);
    EXPECT_EQ(read[0].fingerprint, fingerprint(0));
}

// A tab or several blanks may part the two fields, and blanks or a carriage return may stand at
// the end. ShortFingerprint drops two hex digits, one byte, leaving 31. A port of 70000 is
// refused, not wrapped to 4464.
INSTANTIATE_TEST_SUITE_P(
    Lines, KnownGatewayLine,
    testing::Values(LineCase{"Colons", "10.1.2.3:5000 " + kColons + "\n", true},
                    LineCase{"BareHexLowerCase", "10.1.2.3:5000\t" + QString::fromStdString(kHex).toLower().toStdString(), true},
                    LineCase{"CarriageReturnAndBlanks", "  10.1.2.3:5000  " + kColons + " \r\n", true},
                    LineCase{"NoAddress", "0.0.0.0:5000 " + kColons, false},
                    LineCase{"BadAddress", "300.1.2.3:5000 " + kColons, false},
                    LineCase{"PortZero", "10.1.2.3:0 " + kColons, false},
                    LineCase{"PortTooBig", "10.1.2.3:70000 " + kColons, false},
                    LineCase{"NoPort", "10.1.2.3 " + kColons, false},
                    LineCase{"ShortFingerprint", "10.1.2.3:5000 " + kHex.substr(2), false},
                    LineCase{"SomethingAfter", "10.1.2.3:5000 " + kColons + " extra", false},
                    LineCase{"NoFingerprint", "10.1.2.3:5000", false},
                    LineCase{"Empty", "", false}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(KnownGateways, ALaterLineForTheSameGatewayWins) {
    const std::string text = "10.1.2.3:5000 " + kColons + "\n# note\n10.1.2.4:5000 " + kColons + "\n10.1.2.3:5000 " +
                             nox::formatFingerprint(fingerprint(9)) + "\n";
    const std::vector<KnownGateway> read = orca::settings::parseKnownGateways(text);
    // Four lines give two gateways: the note is skipped, and the last line replaces the
    // fingerprint of the first entry in its place. The gateway therefore stays at index 0 with
    // fingerprint 9.
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].fingerprint, fingerprint(9));
    EXPECT_EQ(read[1].address.s_addr, address("10.1.2.4").s_addr);
    // Writing the list back gives one line for each gateway in the same order, without the note.
    EXPECT_EQ(orca::settings::formatKnownGateways(read),
              "10.1.2.3:5000 " + nox::formatFingerprint(fingerprint(9)) + "\n10.1.2.4:5000 " + kColons + "\n");
}

class KnownGatewaysFile : public SettingsFileFixture {};

TEST_F(KnownGatewaysFile, AStoredPinIsWrittenAtOnceAndTrustedAtTheNextStart) {
    const QString path = orca::settings::knownGatewaysPath();
    ASSERT_TRUE(orca::settings::storeKnownGateway(path, address("127.0.25.1"), 7001, fingerprint(1)));
    ASSERT_TRUE(orca::settings::storeKnownGateway(path, address("127.0.25.2"), 7002, fingerprint(2)));
    // The first gateway's certificate changed and the operator trusted the new one.
    ASSERT_TRUE(orca::settings::storeKnownGateway(path, address("127.0.25.1"), 7001, fingerprint(3)));
    // Read straight after the calls, with no save at exit in between. The third call changed the
    // first line where it stood and left the second alone.
    EXPECT_EQ(readAll(path).toStdString(), "127.0.25.1:7001 " + nox::formatFingerprint(fingerprint(3)) +
                                               "\n127.0.25.2:7002 " + nox::formatFingerprint(fingerprint(2)) + "\n");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The next start: another file names another gateway.
    const QString other = data.filePath(QStringLiteral("Other"));
    // The unreadable first line must not stop the reading, and the last line has no line end but
    // still counts.
    writeAll(other, QByteArray("garbage\n127.0.25.3:7003 ") + nox::formatFingerprint(fingerprint(4)).c_str());
    orca::settings::loadKnownGateways(other);
    // The store is shared by the whole process, so pins stay after a test; a new test needs an
    // address of its own.
    EXPECT_EQ(nox::TrustStore::global().pinned(address("127.0.25.3"), 7003), fingerprint(4));
    orca::settings::loadKnownGateways(path);
    EXPECT_EQ(nox::TrustStore::global().pinned(address("127.0.25.2"), 7002), fingerprint(2));
    // A missing file, as at a first start, has to be passed over quietly; returning from the call
    // is the whole check.
    orca::settings::loadKnownGateways(data.filePath(QStringLiteral("missing")));
}

TEST_F(KnownGatewaysFile, PinsThatCannotBeReadAreNotWrittenOver) {
    // A folder where the file should be: it cannot be read, so storing gives up.
    const QString path = data.filePath(QStringLiteral("KnownGateways"));
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
    // Storing reads the present pins first and adds to them. If a failed read passed for an empty
    // list, the new file would hold this one pin and the others would be lost.
    EXPECT_FALSE(orca::settings::storeKnownGateway(path, address("127.0.25.9"), 7009, fingerprint(5)));
    EXPECT_TRUE(QFileInfo(path + QStringLiteral("/inside")).isDir());
}

}  // namespace
