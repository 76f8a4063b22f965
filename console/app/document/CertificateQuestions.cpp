// Unknown and changed gateway certificates put to the operator.
#include "document/OrcaDoc.h"

#include "NoxModule.h"
#include "Prompt.h"
#include "document/OrcaParentView.h"
#include "settings/SettingsFile.h"

namespace {

constexpr int kUnknownCaption = 40010;
constexpr int kUnknownText = 40011;
constexpr int kChangedCaption = 40012;
constexpr int kChangedText = 40013;
constexpr int kNotStoredText = 40014;

QString gatewayText(const CertificateRefusalReport& report) {
    return QStringLiteral("%1:%2").arg(report.address.format(), report.port.format());
}

QString fingerprintText(const nox::CertificateFingerprint& fingerprint) {
    return QString::fromStdString(nox::formatFingerprint(fingerprint));
}

}  // namespace

// A refusal may concern the connection's own gateway or a broadcast server reached through it. The
// address and port decide which; when no broadcast server matches, or the match has no name, the
// connection's name stands in.
QString COrcaDoc::NameOfRefusedServer(CServerConnection& connection, const CertificateRefusalReport& report) {
    if (report.address == connection.getIP() && report.port == connection.getPort()) return connection.getName();
    // The callback is a lambda without captures, so what it looks for and what it finds travel
    // through the context pointer.
    struct Search {
        in_addr address;
        int port;
        QString name;
    } search{report.address.toInAddr(), report.port.value(), {}};
    connection.iterateBroadcastServers(
        [](nox::BroadcastServerData& server, void* context) {
            auto& wanted = *static_cast<Search*>(context);
            // The callback cannot end the iteration, so the empty-name test is what keeps the
            // first named match.
            if (wanted.name.isEmpty() && server.address.s_addr == wanted.address.s_addr && server.port == wanted.port)
                wanted.name = QString::fromStdString(server.name);
        },
        &search);
    return search.name.isEmpty() ? connection.getName() : search.name;
}

void COrcaDoc::OnCertificateRefused(const CertificateRefusalReport& report) {
    if (closing_.load()) return;
    const auto connection = FindConnection(report.connectionId);
    if (!connection) return;
    // One question at a time for a gateway: a second refusal meanwhile is the same question.
    const auto key = std::make_tuple(report.connectionId, report.address.value(), report.port.value());
    // The key goes in before the box opens, because the box's event loop can deliver further
    // refusals. It holds the connection, address and port but not the fingerprint, so another port
    // on the same address gets its own question.
    if (!asking_.insert(key).second) return;
    const QString name = NameOfRefusedServer(*connection, report);
    if (report.reason == nox::CertificateRefusal::Mismatch) {
        ShowChangedCertificate(report, name);
    } else {
        AskToTrust(report, name);
    }
    // Both branches return here once their box is closed; without the erase, later refusals from
    // this gateway would be dropped silently.
    asking_.erase(key);
}

void COrcaDoc::AskToTrust(const CertificateRefusalReport& report, const QString& serverName) {
    const CNoxModule& module = GetNoxModule();
    orca::Prompt::CertificateQuestion question;
    question.serverName = serverName;
    question.address = gatewayText(report);
    question.fingerprint = fingerprintText(report.fingerprint);
    question.caption = module.LoadLangString(kUnknownCaption);
    // The three values go in through one arg call, so a server name that itself contains %2 is
    // shown as it is and not expanded.
    question.text = module.LoadLangString(kUnknownText).arg(serverName, question.address, question.fingerprint);
    const bool trusted = orca::GetPrompt().AskTrustCertificate(dialogParent(), question);
    // The question ran the event loop.
    const auto connection = FindConnection(report.connectionId);
    // The connection is looked up again by its id, as it may have been removed while the question
    // was open. Nothing is pinned in that case, even if the operator agreed.
    if (!trusted || !connection || closing_.load()) return;

    const in_addr address = report.address.toInAddr();
    // Pinned in the trust store before the file is written: a failed write brings a warning, but
    // neither undoes the pin nor prevents the reconnect below.
    nox::TrustStore::global().pin(address, report.port.value(), report.fingerprint);
    const QString file = orca::settings::knownGatewaysPath();
    if (!orca::settings::storeKnownGateway(file, address, report.port.value(), report.fingerprint)) {
        orca::Prompt::Message message;
        message.caption = question.caption;
        message.text = module.LoadLangString(kNotStoredText).arg(question.address, file);
        message.icon = QMessageBox::Warning;
        orca::GetPrompt().ShowMessage(dialogParent(), message);
    }
    // A relay link that is up already meets its broadcast server again at its next login.
    if (connection->isConnected() || connection->isBusy() || !view_) return;
    const int item = FindServerItem(*connection);
    if (item < 0) return;
    // Repeats the connect in the mode the connection already has, now that the fingerprint is
    // pinned.
    StartConnect(item, *connection, connection->getConnectMode());
}

// Only informs: the pinned fingerprint stays as it is and no reconnect is started. The message
// sets the presented fingerprint beside the pinned one and names the file of known gateways.
void COrcaDoc::ShowChangedCertificate(const CertificateRefusalReport& report, const QString& serverName) {
    const CNoxModule& module = GetNoxModule();
    const auto pinned = nox::TrustStore::global().pinned(report.address.toInAddr(), report.port.value());
    orca::Prompt::Message message;
    message.caption = module.LoadLangString(kChangedCaption);
    message.text = module.LoadLangString(kChangedText)
                       .arg(serverName, gatewayText(report), fingerprintText(report.fingerprint),
                            pinned ? fingerprintText(*pinned) : QString(), orca::settings::knownGatewaysPath());
    message.icon = QMessageBox::Warning;
    orca::GetPrompt().ShowMessage(dialogParent(), message);
}
