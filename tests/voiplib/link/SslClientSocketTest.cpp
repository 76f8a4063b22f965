/*
 * Runs the TLS client socket against real listeners on loopback and checks which certificates it
 * lets in and how a handshake fails. A test fills a `TrustStore`, starts a listener, accepts on a
 * second thread where an answer is needed, and connects from its own thread. The outcome is read
 * from the `ConnectResult` and, for refused certificates, from the store, which files them by
 * address and port. The certificates are shared by the suite, while the store is new for each test
 * or case.
 */
#include "link/SslClientSocket.h"

#include <gtest/gtest.h>

#include <future>

#include "SocketTestSupport.h"

namespace nox::test {
namespace {

// Two certificates for 127.0.0.1 and one for another address, made once for the suite.
class SslClientSocketTest : public testing::Test {
protected:
    // The listeners and the CA setting take file paths, so the directory has to last as long as
    // the suite. "served" and "other" differ just in their keys and files; "elsewhere" is made for
    // an address the tests never connect to.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        served_ = new TestCertificate(makeSelfSignedCertificate(dir_->path(), "served"));
        other_ = new TestCertificate(makeSelfSignedCertificate(dir_->path(), "other"));
        elsewhere_ = new TestCertificate(makeSelfSignedCertificate(dir_->path(), "elsewhere", "10.1.2.3"));
    }
    // Deletes in reverse order of creation, so the directory goes after the certificates whose
    // files lie in it.
    static void TearDownTestSuite() {
        delete elsewhere_;
        delete other_;
        delete served_;
        delete dir_;
    }

    /// Connects to a TLS listener presenting `certificate`; the listener's side runs on
    /// a thread of its own and is given back so that the test can end it.
    ConnectResult connectTo(const TestCertificate& certificate, SslClientSocket& client) {
        gateway::GatewayListener listener(gateway::TlsIdentity{certificate.certificateFile, certificate.keyFile});
        // Kept in the fixture because the listener is gone when this returns, and the caller needs
        // the port to look up the refusal.
        port_ = listener.port();
        auto accepted = std::async(std::launch::async, [&] { return listener.accept(5s); });
        const ConnectResult result = client.connect(loopback(), port_);
        // Waits for the accepting thread, which uses the local `listener` by reference. The
        // server's end is dropped in this statement, so the caller gets a result but no peer to
        // talk to.
        accepted.get();
        return result;
    }

    // Static, since the suite's set-up runs before a fixture object exists. The store and the port
    // below are ordinary members and start afresh with each test.
    static TempDir* dir_;
    static TestCertificate* served_;
    static TestCertificate* other_;
    static TestCertificate* elsewhere_;
    TrustStore trust_;
    std::uint16_t port_ = 0;
};

TempDir* SslClientSocketTest::dir_ = nullptr;
TestCertificate* SslClientSocketTest::served_ = nullptr;
TestCertificate* SslClientSocketTest::other_ = nullptr;
TestCertificate* SslClientSocketTest::elsewhere_ = nullptr;

enum class Ca { None, Served, Other };
enum class Pin { None, Served, Other };

// One row of the trust table: what the gateway presents, what the client has been told to trust,
// and the result. An empty `refusal` means that the store must hold no refused certificate
// afterwards.
struct TrustCase {
    const char* name;
    bool servesElsewhereCertificate;  // the gateway's certificate names another address
    Ca ca;
    Pin pin;
    ConnectStatus expected;
    std::optional<CertificateRefusal> refusal;
};

TEST_F(SslClientSocketTest, TrustsOnlyTheCaFileOrThePinnedFingerprint) {
    const TrustCase cases[] = {
        {"CA file vouches", false, Ca::Served, Pin::None, ConnectStatus::Connected, std::nullopt},
        {"pinned", false, Ca::None, Pin::Served, ConnectStatus::Connected, std::nullopt},
        {"pinned, CA file of another", false, Ca::Other, Pin::Served, ConnectStatus::Connected, std::nullopt},
        {"unknown", false, Ca::None, Pin::None, ConnectStatus::UnknownCertificate, CertificateRefusal::Unknown},
        {"CA file of another", false, Ca::Other, Pin::None, ConnectStatus::UnknownCertificate,
         CertificateRefusal::Unknown},
        {"CA file, certificate names another address", true, Ca::Served, Pin::None,
         ConnectStatus::UnknownCertificate, CertificateRefusal::Unknown},
        {"pin mismatch", false, Ca::None, Pin::Other, ConnectStatus::CertificateMismatch,
         CertificateRefusal::Mismatch},
    };
    for (const TrustCase& c : cases) {
        SCOPED_TRACE(c.name);
        // `Ca::Served` and `Pin::Served` both refer to this presented certificate. In the "names
        // another address" row the CA file therefore does vouch for it, and the address alone
        // causes the refusal.
        const TestCertificate& presented = c.servesElsewhereCertificate ? *elsewhere_ : *served_;
        // A store per row keeps pins, CA file and refusals of one row from deciding the next.
        TrustStore trust;
        switch (c.ca) {
            case Ca::None: break;
            case Ca::Served: trust.setCaFile(presented.certificateFile); break;
            case Ca::Other: trust.setCaFile(other_->certificateFile); break;
        }
        // Pins are per port; the listener's port is known only once it listens.
        gateway::GatewayListener listener(gateway::TlsIdentity{presented.certificateFile, presented.keyFile});
        if (c.pin != Pin::None)
            trust.pin(loopback(), listener.port(), fingerprintOfDer(c.pin == Pin::Served ? presented.der : other_->der));

        SslClientSocket client(trust, testTimeouts());
        auto accepted = std::async(std::launch::async, [&] { return listener.accept(5s); });
        const ConnectResult result = client.connect(loopback(), listener.port());
        // Ends the listener's side before the checks. Its value is ignored, because rows with a
        // refused certificate need not yield a server connection.
        accepted.get();

        EXPECT_EQ(result.status, c.expected);
        EXPECT_EQ(client.isConnected(), c.expected == ConnectStatus::Connected);
        // The fingerprint is reported for accepted and refused certificates alike; the operator
        // needs it to decide about an unknown one.
        EXPECT_EQ(result.fingerprint, fingerprintOfDer(presented.der));
        const auto refused = trust.refusedCertificate(loopback(), listener.port());
        if (c.refusal) {
            // Asserted, not just expected, because the next lines dereference it.
            ASSERT_TRUE(refused);
            EXPECT_EQ(refused->reason, *c.refusal);
            EXPECT_EQ(refused->fingerprint, fingerprintOfDer(presented.der));
        } else {
            EXPECT_FALSE(refused);
        }
    }
}

TEST_F(SslClientSocketTest, ACaFileThatCannotBeLoadedFailsEveryConnection) {
    // Even a pinned gateway: a broken trust set-up is reported, never worked around.
    gateway::GatewayListener listener(gateway::TlsIdentity{served_->certificateFile, served_->keyFile});
    // No file of this name is ever made in the directory, so loading it must fail.
    trust_.setCaFile((dir_->path() / "absent.crt").string());
    trust_.pin(loopback(), listener.port(), fingerprintOfDer(served_->der));
    SslClientSocket client(trust_, testTimeouts());
    // No thread accepts here. A client that went on to the handshake would get no answer and end
    // with another status, and the empty fingerprint below shows that no certificate was looked
    // at.
    const ConnectResult result = client.connect(loopback(), listener.port());
    EXPECT_EQ(result.status, ConnectStatus::TrustSetupFailed);
    EXPECT_FALSE(result.fingerprint);
    EXPECT_FALSE(client.isConnected());
}

TEST_F(SslClientSocketTest, PinningTheReportedFingerprintLetsTheNextConnectionIn) {
    {
        SslClientSocket first(trust_, testTimeouts());
        ASSERT_EQ(connectTo(*served_, first).status, ConnectStatus::UnknownCertificate);
    }
    // What the console does once the operator accepts the certificate.
    const auto refused = trust_.refusedCertificate(loopback(), port_);
    ASSERT_TRUE(refused);
    EXPECT_EQ(formatFingerprint(refused->fingerprint), formatFingerprint(fingerprintOfDer(served_->der)));

    gateway::GatewayListener listener(gateway::TlsIdentity{served_->certificateFile, served_->keyFile});
    // This is a second listener with a port of its own, so the pin goes to its port and not to
    // `port_`, where the refusal was filed.
    trust_.pin(loopback(), listener.port(), refused->fingerprint);
    SslClientSocket second(trust_, testTimeouts());
    auto accepted = std::async(std::launch::async, [&] { return listener.accept(5s); });
    EXPECT_EQ(second.connect(loopback(), listener.port()).status, ConnectStatus::Connected);
    // Held in a variable to keep the server's end open for the exchange below, which shows that
    // the connection carries data and not just a good status.
    const auto server = accepted.get();
    ASSERT_TRUE(server);
    ASSERT_TRUE(second.writeAll(bytesOf("hello")));
    std::vector<std::byte> got(5);
    EXPECT_EQ(server->readExactly(got, 2s).status, IoStatus::Ok);
    EXPECT_FALSE(trust_.refusedCertificate(loopback(), listener.port()));
}

TEST_F(SslClientSocketTest, APlainPeerFailsTheHandshakeAndNothingFallsBackToPlainText) {
    gateway::GatewayListener plain;
    auto gatewaySide = std::async(std::launch::async, [&] {
        auto connection = plain.accept(5s);
        std::vector<std::byte> first(5);
        // Zero differs from the 0x16 expected at the end, so a missing connection or a short read
        // fails the test there.
        if (!connection || connection->readExactly(first, 2s).status != IoStatus::Ok) return std::byte{0};
        // A plain gateway speaks first with its own record; to TLS that is garbage.
        const std::vector<std::byte> greeting(64, std::byte{0});
        connection->writeAll(greeting);
        std::vector<std::byte> more(1);
        connection->read(more, 2s);  // until the client gives up
        return first[0];
    });
    SslClientSocket client(trust_, testTimeouts());
    const ConnectResult result = client.connect(loopback(), plain.port());
    EXPECT_EQ(result.status, ConnectStatus::HandshakeFailed);
    EXPECT_FALSE(result.fingerprint);
    EXPECT_FALSE(client.isConnected());
    EXPECT_FALSE(client.writeAll(bytesOf("login")));
    std::vector<std::byte> got(1);
    // After the failed handshake neither writing nor reading may reach the peer, so the read
    // reports `Failed` and not a time-out.
    EXPECT_EQ(client.read(got, 10ms).status, IoStatus::Failed);
    // Closing before `gatewaySide.get()` lets the peer's last read end early; otherwise it could
    // last its full two seconds.
    client.close();
    EXPECT_EQ(gatewaySide.get(), std::byte{0x16}) << "the client's first bytes must be a TLS handshake record";
}

TEST_F(SslClientSocketTest, AHandshakeWithASilentPeerIsBounded) {
    // The listener completes TCP connections but no one ever answers on them.
    gateway::GatewayListener silent;
    SocketTimeouts timeouts = testTimeouts();
    // Shorter than the two seconds of `testTimeouts`, so the bounds below tell the two apart: at
    // least 300 ms shows that the client waited, under 2 s that it used this value.
    timeouts.handshake = 300ms;
    SslClientSocket client(trust_, timeouts);
    ConnectResult result{};
    const auto took = timed([&] { result = client.connect(loopback(), silent.port()); });
    EXPECT_EQ(result.status, ConnectStatus::HandshakeTimedOut);
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 2s);
    EXPECT_FALSE(client.isConnected());
}

}  // namespace
}  // namespace nox::test
