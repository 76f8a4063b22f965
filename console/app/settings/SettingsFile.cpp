#include "SettingsFile.h"

#include <QDir>
#include <QStandardPaths>

// Stand-in until the settings file is built: nothing is read or written.
namespace orca::settings {

QString settingsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/NOX Orca Link");
}
QString settingsFilePath() { return settingsFolder() + QStringLiteral("/Settings.xml"); }
LoadedSettings loadSettingsFile(const QString&, CClientSettings&) { return {}; }
bool saveSettingsFile(const QString&, const CClientSettings&, const std::vector<StoredServer>&, bool,
                      bool) {
    return false;
}
bool checkCryptoProvider() { return false; }
QString knownGatewaysPath() { return settingsFolder() + QStringLiteral("/KnownGateways"); }
void loadKnownGateways(const QString&) {}
bool storeKnownGateway(const QString&, const in_addr&, std::uint16_t, const nox::CertificateFingerprint&) {
    return false;
}

}  // namespace orca::settings
