#include "StartupChecks.h"

#include "nox/MediaElements.h"


#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>

#include <algorithm>

namespace orca::startup {

namespace {

// The entry carries this key so that the program only ever removes its own entry.
constexpr const char* kOwnKey = "X-NOX-Orca-Link-Autostart";
constexpr const char* kEntryName = "NOX Orca";
constexpr const char* kFileName = "orca-link.desktop";

// The characters that must be escaped inside a quoted Exec argument.
constexpr const char* kEscapedInQuotes = "\"`$\\";

// The string escapes that every value of a desktop entry takes.
QString escapeValue(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (c == u'\\') out += QStringLiteral("\\\\");
        else if (c == u'\n') out += QStringLiteral("\\n");
        else if (c == u'\t') out += QStringLiteral("\\t");
        else if (c == u'\r') out += QStringLiteral("\\r");
        else out += c;
    }
    return out;
}

bool isOwnEntry(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray prefix = QByteArray(kOwnKey) + '=';
    while (!file.atEnd())
        if (file.readLine().trimmed().startsWith(prefix)) return true;
    return false;
}

}  // namespace

int minimumColourDepth(const QList<int>& depths) {
    if (depths.isEmpty()) return 0;
    return *std::min_element(depths.begin(), depths.end());
}

int minimumColourDepth() {
    QList<int> depths;
    for (const QScreen* screen : QGuiApplication::screens()) depths << screen->depth();
    return minimumColourDepth(depths);
}

bool isAutostartLaunch(const QStringList& arguments) {
    return arguments.indexOf(QLatin1String(kAutostartSwitch), 1) > 0;
}

QString autostartFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/") +
           QLatin1String(kFileName);
}

QString autostartExec(const QString& program) {
    // Quoted always: a blank or a shell character in the path must not start something else.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : program) {
        if (QLatin1String(kEscapedInQuotes).contains(c)) quoted += u'\\';
        // A field code would be expanded by the launcher.
        if (c == u'%') quoted += u'%';
        quoted += c;
    }
    quoted += u'"';
    return quoted + u' ' + QLatin1String(kAutostartSwitch);
}

bool writeAutostart(bool on) { return writeAutostart(on, QCoreApplication::applicationFilePath()); }

bool writeAutostart(bool on, const QString& program) {
    const QString path = autostartFilePath();
    const bool exists = QFileInfo::exists(path) || QFileInfo(path).isSymLink();
    if (!on) return !exists || !isOwnEntry(path) || QFile::remove(path);
    // The line structure of the entry cannot hold a path with a line break.
    if (program.isEmpty() || program.contains(u'\n') || program.contains(u'\r')) return false;
    if (exists && (!isOwnEntry(path) || QFileInfo(path).isSymLink())) return false;
    if (!QDir().mkpath(QFileInfo(path).path())) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n%3=true\n")
                              .arg(QLatin1String(kEntryName), escapeValue(autostartExec(program)),
                                   QLatin1String(kOwnKey));
    file.write(entry.toUtf8());
    return file.commit();
}

bool isMediaEngineComplete(QStringList* missing) {
    const std::vector<nox::MediaElement> absent = nox::missingMediaElements();
    if (missing)
        for (const nox::MediaElement& element : absent)
            *missing << QStringLiteral("%1 (%2)").arg(QLatin1String(element.factory), QLatin1String(element.package));
    return absent.empty();
}

}  // namespace orca::startup
