// Unknown and changed gateway certificates: asked once, pinned on Yes, refused unasked
// when changed.
#include "DocumentFixture.h"

#include "document/DocumentCommandIds.h"
#include "document/ServerListImages.h"
#include "nox/TrustStore.h"
#include "settings/SettingsFile.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace std::chrono_literals;
using orca::test::DocumentFixture;
using orca::test::runEventsFor;
using orca::test::waitUntil;

// Hashes the certificate's DER bytes with SHA-256, so the expected value comes from the test's own
// certificate and not from the console's answer. The copy checks no length: the fingerprint type
// must hold the whole digest.
nox::CertificateFingerprint fingerprintOf(const nox::test::TestCertificate& certificate) {
    const auto digest = nox::test::sha256(certificate.der);
    nox::CertificateFingerprint fingerprint{};
    std::copy(digest.begin(), digest.end(), fingerprint.begin());
    return fingerprint;
}

QString formatted(const nox::CertificateFingerprint& fingerprint) {
    return QString::fromStdString(nox::formatFingerprint(fingerprint));
}

// A started document with one TLS server as item 0, not yet connected, so a test can set the
// prompt's answer or a pin before it runs the connect command.
struct TlsDocument : DocumentFixture {
    TlsDocument() : DocumentFixture(Options{.tls = true}) {
        start();
        connection = addUser("Secure");
        gateway = CIPv4Address(127, 0, 0, 1).toInAddr();
        port = rig.emulator().port();
    }
    // A share of the connection besides the document's; a test that restarts the document must let
    // go of it first.
    std::shared_ptr<CServerConnection> connection;
    in_addr gateway{};
    std::uint16_t port = 0;
};

TEST(CertificateQuestion, TheFirstConnectAsksWithTheFingerprintAndYesPinsAndConnects) {
    TlsDocument f;
    // The prompt refuses by default, so this has to be set before the connect command.
    f.prompt.trust = true;
    f.run(0, kCmdConnect);
    ASSERT_TRUE(waitUntil([&] { return !f.prompt.certificates.empty(); }));
    // Refers into the prompt's vector, which another question could reallocate, so it is read only
    // before the next wait runs events.
    const auto& question = f.prompt.certificates[0];
    const QString expected = formatted(fingerprintOf(f.rig.certificate));
    EXPECT_EQ(question.serverName, "Secure");
    EXPECT_EQ(question.address, QStringLiteral("127.0.0.1:%1").arg(f.port));
    EXPECT_EQ(question.fingerprint, expected);
    EXPECT_EQ(question.caption, "Unknown gateway certificate");
    EXPECT_TRUE(question.text.contains(expected));
    EXPECT_TRUE(question.text.contains(QStringLiteral("\"Secure\"")));
    ASSERT_TRUE(f.waitForImage(*f.connection, kImageConnected));
    // Counted once the link is up, so a second question during the same connect would show here.
    EXPECT_EQ(f.prompt.certificates.size(), 1u);
    EXPECT_EQ(nox::TrustStore::global().pinned(f.gateway, f.port), fingerprintOf(f.rig.certificate));
}

TEST(CertificateQuestion, APinnedCertificateHoldsAtTheNextStart) {
    TlsDocument f;
    f.prompt.trust = true;
    f.run(0, kCmdConnect);
    ASSERT_TRUE(f.waitForImage(*f.connection, kImageConnected));
    QFile known(orca::settings::knownGatewaysPath());
    ASSERT_TRUE(known.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(known.readAll())
                    .contains(QStringLiteral("127.0.0.1:%1 ").arg(f.port) + formatted(fingerprintOf(f.rig.certificate))));
    known.close();
    // restart() drops the old document without its exit road, so the ordinary exit is run here
    // first.
    EXPECT_TRUE(f.doc->ExitApplication(false));
    f.connection.reset();

    // Another pin in memory, as a new process would have none: the file's pin wins.
    const auto other = nox::test::makeSelfSignedCertificate(f.rig.dir.path(), "other");
    ASSERT_TRUE(nox::TrustStore::global().pin(f.gateway, f.port, fingerprintOf(other)));
    f.restart();
    EXPECT_EQ(nox::TrustStore::global().pinned(f.gateway, f.port), fingerprintOf(f.rig.certificate));
    // Item 0 below is the server restored from the settings; with an empty list there would be
    // nothing to connect.
    ASSERT_EQ(f.view->GetItemCount(), 1);
    // The prompt outlives the restart and still holds the first run's question, so the count is
    // compared with this one, not with zero.
    const std::size_t asked = f.prompt.certificates.size();
    // Ready in case the restarted server asks for its password; with an empty queue the prompt
    // would answer with nothing.
    f.prompt.passwords.push_back(orca::Prompt::PasswordAnswer{nox::test::UserPassword, false});
    f.run(0, kCmdConnect);
    ASSERT_TRUE(f.waitForImage(*f.doc->GetServerAt(0), kImageConnected));
    EXPECT_EQ(f.prompt.certificates.size(), asked);
}

TEST(CertificateQuestion, NoConnectsNothingAndPinsNothing) {
    TlsDocument f;
    f.prompt.trust = false;
    f.run(0, kCmdConnect);
    ASSERT_TRUE(waitUntil([&] { return !f.prompt.certificates.empty(); }));
    // Runs events for the full half second, so that a retry, a second question or a late connect
    // has time to appear.
    runEventsFor(500ms);
    EXPECT_EQ(f.prompt.certificates.size(), 1u);  // asked once for the refused connect
    EXPECT_FALSE(f.connection->isConnected());
    EXPECT_EQ(f.imageOf(*f.connection), kImageDisconnected);
    EXPECT_FALSE(nox::TrustStore::global().pinned(f.gateway, f.port));
    // Refusing the certificate must not cost the user the stored password, as a failed login
    // might.
    EXPECT_EQ(f.connection->getPassword(), QString(nox::test::UserPassword));
}

TEST(CertificateQuestion, AChangedCertificateIsRefusedUnaskedShowingBothFingerprints) {
    TlsDocument f;
    const auto other = nox::test::makeSelfSignedCertificate(f.rig.dir.path(), "other");
    // Pinned before the connect: the gateway presents the rig's certificate, so its fingerprint
    // differs from this pin.
    ASSERT_TRUE(nox::TrustStore::global().pin(f.gateway, f.port, fingerprintOf(other)));
    // A question asked by mistake would get Yes, and the link and the pin checked below would then
    // change.
    f.prompt.trust = true;
    f.run(0, kCmdConnect);
    ASSERT_TRUE(waitUntil([&] { return f.prompt.showed("Gateway certificate has changed"); }));
    runEventsFor(300ms);
    EXPECT_TRUE(f.prompt.certificates.empty());
    // The wait above ended on this same caption, so the search finds a message and the result can
    // be dereferenced.
    const auto changed = std::find_if(f.prompt.messages.begin(), f.prompt.messages.end(),
                                      [](const auto& m) { return m.caption == "Gateway certificate has changed"; });
    EXPECT_TRUE(changed->text.contains(formatted(fingerprintOf(f.rig.certificate))));
    EXPECT_TRUE(changed->text.contains(formatted(fingerprintOf(other))));
    EXPECT_FALSE(f.connection->isConnected());
    // The refusal leaves the old pin in place; the new certificate does not replace it.
    EXPECT_EQ(nox::TrustStore::global().pinned(f.gateway, f.port), fingerprintOf(other));
}

// The fixture's own gateway runs without TLS here, so a certificate question can come only from
// the broadcast server.
TEST(CertificateQuestion, AnSslBroadcastServerOfARelayLinkIsAskedForToo) {
    DocumentFixture f;
    f.start();
    // The broadcast server: a second gateway, over SSL, whose certificate nobody knows.
    const auto certificate = nox::test::makeSelfSignedCertificate(f.rig.dir.path(), "broadcast");
    nox::gateway::GatewayConfig config;
    // The login and password must match those given to the broadcast server entry below.
    config.users = {{"relay", "relaypass", {20, 0, 1}}};
    nox::gateway::GatewayEmulator broadcast(
        config, nox::gateway::TlsIdentity{certificate.certificateFile, certificate.keyFile});

    const auto relay = f.addUser("Relay");
    nox::BroadcastServerData server;
    server.name = "Harbour";
    server.address = CIPv4Address(127, 0, 0, 1).toInAddr();
    server.port = broadcast.port();
    server.ssl = true;
    server.login = "relay";
    server.password = "relaypass";
    relay->addBroadcastServer(server);
    f.prompt.trust = false;
    f.run(0, kCmdRelay);
    // Waits up to 20 s instead of the default 15 s; the assertion also guards the reads of the
    // first question below.
    ASSERT_TRUE(waitUntil([&] { return !f.prompt.certificates.empty(); }, 20s));
    EXPECT_EQ(f.prompt.certificates[0].serverName, "Harbour");
    EXPECT_EQ(f.prompt.certificates[0].address, QStringLiteral("127.0.0.1:%1").arg(broadcast.port()));
    EXPECT_EQ(f.prompt.certificates[0].fingerprint, formatted(fingerprintOf(certificate)));
    broadcast.stop();
}

}  // namespace
