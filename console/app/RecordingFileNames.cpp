#include "RecordingFileNames.h"

#include <sys/stat.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <utility>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

constexpr QChar Separator = QLatin1Char('/');

/// How many numbered names a recording may try before it gives up.
constexpr int MaxNameSuffix = 9999;

/// How long a handed-out name stays reserved for the file the library is about to
/// create: names carry their second, so only names of the last moments can clash.
constexpr std::chrono::seconds ClaimMemory{10};

bool isForbidden(QChar c, bool pathMode) {
    switch (c.unicode()) {
    case '/':
        return !pathMode;
    case '\\':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
        return true;
    default:
        return false;
    }
}

bool entryExists(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

/// The names handed out lately, so that two links starting in one second (before
/// either has created its file) are given two names.
class RecentNames {
public:
    /// Reserves `path` unless it is reserved already.
    bool claim(const QString& path) {
        const auto now = Clock::now();
        std::lock_guard hold(mutex_);
        while (!claims_.empty() && now - claims_.front().second > ClaimMemory) {
            claims_.pop_front();
        }
        for (const auto& claim : claims_) {
            if (claim.first == path) {
                return false;
            }
        }
        claims_.emplace_back(path, now);
        return true;
    }

private:
    using Clock = std::chrono::steady_clock;
    std::mutex mutex_;
    std::deque<std::pair<QString, Clock::time_point>> claims_;
};

RecentNames& recentNames() {
    static RecentNames names;
    return names;
}

}  // namespace

void MakeValidFileName(QString& text, bool pathMode) {
    for (QChar& c : text) {
        if (isForbidden(c, pathMode)) {
            c = QLatin1Char('_');
        }
    }
}

QString NormalizeFolder(const QString& text) {
    QString folder = text.trimmed();
    const qsizetype slash = folder.lastIndexOf(Separator);
    const qsizetype dot = folder.lastIndexOf(QLatin1Char('.'));
    if (slash >= 0 && (dot > slash || slash == folder.size() - 1)) {
        folder.truncate(slash);
    }
    MakeValidFileName(folder, true);
    return folder;
}

QString NormalizeFileName(const QString& text) {
    QString name = text;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        name.truncate(dot);
    }
    MakeValidFileName(name, false);
    return name;
}

QString GetDefaultRecordingsFolder() {
    for (const auto location : {QStandardPaths::MusicLocation, QStandardPaths::DocumentsLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty() && QDir().mkpath(folder)) {
            return folder;
        }
    }
    return {};
}

QString MakeRecordingFileName(const QString& base, const QDateTime& time) {
    const QDate date = time.date();
    const QTime clock = time.time();
    const auto two = [](int number) { return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0')); };
    // One pass of arg: markers in the base name are the operator's text, not ours.
    QString name = QStringLiteral("%1_%2-%3-%4_%5h%6m%7s.wav")
                       .arg(base, QString::number(date.year()), two(date.month()), two(date.day()),
                            two(clock.hour()), two(clock.minute()), two(clock.second()));
    MakeValidFileName(name, false);
    return name;
}

QString MakeRecordingFilePath(const QString& folder, const QString& base, const QDateTime& time) {
    const QString where = folder.isEmpty() ? GetDefaultRecordingsFolder() : folder;
    if (where.isEmpty()) {
        return {};
    }
    const QString name = MakeRecordingFileName(base, time);
    const QString stem = where + Separator + name.chopped(4);  // without ".wav"
    for (int suffix = 1; suffix <= MaxNameSuffix; ++suffix) {
        const QString path = suffix == 1 ? stem + QStringLiteral(".wav")
                                         : QStringLiteral("%1_%2.wav").arg(stem).arg(suffix);
        if (!entryExists(path) && recentNames().claim(path)) {
            return path;
        }
    }
    return {};
}
