#include "settings/SettingsFile.h"

#include "NoxModule.h"
#include "Prompt.h"
#include "settings/KnownGateways.h"
#include "settings/PasswordCipher.h"
#include "settings/SettingsXml.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>

namespace orca::settings {

namespace {

constexpr int kTitleString = 128;
constexpr int kSaveFailedString = 188;
constexpr int kDamagedKeptString = 40188;
// Far above any settings file the console writes; a bigger one is not read whole.
constexpr qint64 kLargestFile = 64 * 1024 * 1024;
constexpr int kMostDamagedCopies = 1000;

void tell(const QString& text, QMessageBox::Icon icon) {
    Prompt::Message message;
    message.text = text;
    message.caption = GetNoxModule().LoadLangString(kTitleString);
    message.icon = icon;
    GetPrompt().ShowMessage(nullptr, message);
}

// The folder, made for this user alone when missing; an existing one is left as it is.
bool makeFolder(const QString& folder) {
    if (QFileInfo(folder).isDir()) return true;
    const QString parent = QFileInfo(folder).path();
    if (!QDir().mkpath(parent)) return false;
    return ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || errno == EEXIST;
}

bool existsAsEntry(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Moves `from` to `to` unless `to` exists.
bool moveWithoutReplacing(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a hard link fails on a clash just the same.
    if (::link(source.constData(), target.constData()) != 0) return false;
    return ::unlink(source.constData()) == 0;
}

// Keeps the file beside itself as .damaged, numbered when that name is taken.
std::optional<QString> keepDamaged(const QString& path) {
    for (int n = 1; n <= kMostDamagedCopies; ++n) {
        const QString name = path + QStringLiteral(".damaged") + (n == 1 ? QString() : QStringLiteral(".%1").arg(n));
        if (moveWithoutReplacing(path, name)) return name;
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QByteArray> readWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestFile) return std::nullopt;
    QByteArray bytes = file.read(kLargestFile + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > kLargestFile) return std::nullopt;
    return bytes;
}

// Writes the file through a temporary one renamed over it, for this user alone.
bool writeAtomically(const QString& path, QByteArrayView bytes) {
    if (!makeFolder(QFileInfo(path).path())) return false;
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly) || ::fchmod(file.handle(), 0600) != 0 ||
        file.write(bytes.data(), bytes.size()) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace

QString settingsFolder() {
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/NOX Orca Link");
    makeFolder(folder);
    return folder;
}

QString settingsFilePath() { return settingsFolder() + QStringLiteral("/Settings.xml"); }

LoadedSettings loadSettingsFile(const QString& path, CClientSettings& client) {
    if (!existsAsEntry(path)) return {};
    const std::optional<QByteArray> bytes = readWhole(path);
    if (!bytes) return LoadedSettings{{}, false};
    return readSettings(std::string_view(bytes->constData(), static_cast<std::size_t>(bytes->size())), client);
}

bool saveSettingsFile(const QString& path, const CClientSettings& client, const std::vector<StoredServer>& servers,
                      bool encipher, bool lastLoadComplete) {
    const std::optional<std::string> document = writeSettings(client, servers, encipher);
    std::optional<QString> damaged;
    bool saved = false;
    if (document) {
        const bool keep = !lastLoadComplete && existsAsEntry(path);
        if (keep) damaged = keepDamaged(path);
        saved = (!keep || damaged) &&
                writeAtomically(path, QByteArrayView(document->data(), static_cast<qsizetype>(document->size())));
    }
    if (!saved && damaged) {
        // The new file did not take the old one's place: the old one goes back.
        if (moveWithoutReplacing(*damaged, path)) damaged.reset();
    }
    if (damaged)
        tell(GetNoxModule().LoadLangString(kDamagedKeptString).arg(path, *damaged), QMessageBox::Warning);
    if (!saved) tell(GetNoxModule().LoadLangString(kSaveFailedString).arg(path), QMessageBox::NoIcon);
    return saved;
}

bool checkCryptoProvider() { return passwordCipherKnownAnswer() && PasswordCipher().isReady(); }

QString knownGatewaysPath() { return settingsFolder() + QStringLiteral("/KnownGateways"); }

void loadKnownGateways(const QString& path) {
    const std::optional<QByteArray> bytes = readWhole(path);
    if (!bytes) return;
    for (const KnownGateway& g : parseKnownGateways(std::string_view(bytes->constData(), std::size_t(bytes->size()))))
        nox::TrustStore::global().pin(g.address, g.port, g.fingerprint);
}

bool storeKnownGateway(const QString& path, const in_addr& address, std::uint16_t port,
                       const nox::CertificateFingerprint& fingerprint) {
    nox::TrustStore::global().pin(address, port, fingerprint);
    std::vector<KnownGateway> gateways;
    if (existsAsEntry(path)) {
        // The pins already stored must not be lost to one that could not be read.
        const std::optional<QByteArray> bytes = readWhole(path);
        if (!bytes) return false;
        gateways = parseKnownGateways(std::string_view(bytes->constData(), std::size_t(bytes->size())));
    }
    setKnownGateway(gateways, {address, port, fingerprint});
    const std::string text = formatKnownGateways(gateways);
    return writeAtomically(path, QByteArrayView(text.data(), qsizetype(text.size())));
}

}  // namespace orca::settings
