#pragma once
// The settings file: the local settings and every configured server with its panel
// buttons, broadcast servers and muted users, passwords enciphered.

#include "ServerConnection.h"

#include "nox/BroadcastServerData.h"

#include <QString>

#include <vector>

class CClientSettings;

namespace orca::settings {

/// One configured server as the file stores it; passwords in clear once read.
struct StoredServer {
    CServerSettings settings;
    std::vector<nox::BroadcastServerData> broadcastServers;
    std::vector<QString> mutedUsers;
};

struct LoadedSettings {
    /// Every server that read well, in the file's order.
    std::vector<StoredServer> servers;
    /// False when anything of the file could not be read (or its passwords failed the
    /// cipher check): the next save keeps the old file as Settings.xml.damaged first.
    bool complete = true;
};

/// `NOX Orca Link` under the user's data folder, made with mode 0700 when missing.
QString settingsFolder();
/// Settings.xml in that folder.
QString settingsFilePath();

/// Reads the Client element into `client` and the servers. A missing file is complete
/// and empty; a server, panel button or broadcast server that lacks what it needs is
/// left out and the rest read, the file then counting as not read whole.
LoadedSettings loadSettingsFile(const QString& path, CClientSettings& client);

/// Writes the file atomically with mode 0600, servers in the given (list) order,
/// passwords enciphered when `encipher` (the start-up cipher check passed), else empty.
/// When `lastLoadComplete` is false, the old file is first kept as
/// Settings.xml.damaged (numbered on a clash) and the operator is told. False after
/// telling the operator that the save failed; the old file is then whole.
bool saveSettingsFile(const QString& path, const CClientSettings& client,
                      const std::vector<StoredServer>& servers, bool encipher, bool lastLoadComplete);

/// The start-up check of the password cipher: its known answer, and a key from this
/// installation's `PasswordPassPhrase`.
bool checkCryptoProvider();

/// KnownGateways beside Settings.xml: the pinned gateway certificates.
QString knownGatewaysPath();
/// Pins every well-formed line of the file in `nox::TrustStore::global()`.
void loadKnownGateways(const QString& path);
/// Pins the certificate of address:port (network byte order) in
/// `nox::TrustStore::global()`, and adds or replaces its line in the file at once,
/// atomically, mode 0600; false when the file could not be written, or could not be
/// read (then it is left as it was).
bool storeKnownGateway(const QString& path, const in_addr& address, std::uint16_t port,
                       const nox::CertificateFingerprint& fingerprint);

}  // namespace orca::settings
