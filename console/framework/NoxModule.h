#pragma once

#include "DialogTemplate.h"
#include "MenuTemplate.h"
#include "ResourceKey.h"

#include <QBuffer>
#include <QByteArray>
#include <QCursor>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QJsonDocument>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

/// The console's resources by language, over one resource tree: the embedded ":/res"
/// or a folder of a test's own. Each language has a folder named by its id (0 the
/// neutral one); a lookup tries the calling thread's language, then neutral, then
/// English, entry by entry. A miss, or a file that does not parse, gives null, empty
/// or false, and the caller decides.
///
/// The module also reads and writes the console's per-user profile (QSettings,
/// organisation "NOX", application "Orca link").
class CNoxModule {
public:
    explicit CNoxModule(QString root = QStringLiteral(":/res"));
    virtual ~CNoxModule();
    CNoxModule(const CNoxModule&) = delete;
    CNoxModule& operator=(const CNoxModule&) = delete;

    const QString& Root() const { return root_; }

    // --- language -----------------------------------------------------------
    /// The process-wide UI language, fixed once at start-up.
    static void SetUiLanguage(int lang);
    static int UiLanguage();
    /// The language the calling thread's lookups use: the one a language thread was
    /// started with, else the UI language.
    static int ThreadLanguage();
    /// Gives the calling thread a language of its own (nullopt: follow the UI language).
    static void SetThreadLanguage(std::optional<int> lang);

    /// The languages a lookup in `lang` tries, in order, without repeats.
    static std::vector<int> LookupOrder(int lang);

    // --- loaders --------------------------------------------------------------
    /// The icon <id>-<size>.png at width x height; the nearest size the language
    /// holds is scaled when that exact size is missing. Null icon on a miss. Icons and
    /// cursors are pixmaps: load them on the UI thread; the other loaders run anywhere.
    QIcon LoadLangIcon(const orca::ResourceKey& key, int width, int height) const;
    /// A cursor from cursors/<id>-<size>.png; nullopt on a miss.
    std::optional<QCursor> LoadLangCursor(const orca::ResourceKey& key, int width,
                                          int height) const;
    /// A neutral bitmap, bitmaps/<id>.png, as stored (an indexed image keeps its
    /// palette). The language plays no part. Null image on a miss.
    QImage LoadModuleBitmap(const orca::ResourceKey& key) const;
    /// A neutral accelerator table.
    std::optional<std::vector<orca::Accelerator>> LoadModuleAccelerators(
        const orca::ResourceKey& key) const;
    /// A menu layout with its texts in the thread's language.
    std::optional<orca::MenuTemplate> LoadLangMenu(const orca::ResourceKey& key) const;
    /// String `id` in the thread's language; empty text on a miss.
    QString LoadLangString(int id) const;
    /// html/<name>.html, UTF-8; empty text on a miss.
    QString LoadLangHtml(const orca::ResourceKey& key) const;
    /// A dialog layout with its caption, texts and items in the thread's language.
    std::optional<orca::DialogTemplate> LoadLangDialog(const orca::ResourceKey& key) const;
    /// The dialog-init data of a template alone: control id to items. nullopt when no
    /// language holds items for the template.
    std::optional<QHash<int, QStringList>> LoadLangDlgInit(const orca::ResourceKey& key) const;
    /// The bytes of <type>/<name> in the thread's language.
    std::optional<QByteArray> LoadLangResource(const orca::ResourceKey& key,
                                               const QString& type) const;
    /// A read-only buffer holding a copy of the resource; null on a miss or when the
    /// resource is empty.
    std::unique_ptr<QBuffer> LoadLangResourceStream(const orca::ResourceKey& key,
                                                    const QString& type) const;
    /// Whether the program has resources in exactly this language: string 128.
    bool HasLanguage(int lang) const;

    /// The program's version, four fields ("major.minor.patch.tweak").
    static QString GetVersionString();

    // --- per-user profile -------------------------------------------------------
    /// A stored whole number; a missing value, or one that is not a number, gives the
    /// default.
    int GetProfileInt(const QString& section, const QString& entry, int defaultValue) const;
    void WriteProfileInt(const QString& section, const QString& entry, int value);
    QString GetProfileString(const QString& section, const QString& entry,
                             const QString& defaultValue = {}) const;
    void WriteProfileString(const QString& section, const QString& entry, const QString& value);
    /// Bytes stored under the entry when there are exactly `size` of them.
    std::optional<QByteArray> GetProfileBinaryExact(const QString& section, const QString& entry,
                                                    qsizetype size) const;
    void WriteProfileBinary(const QString& section, const QString& entry, const QByteArray& value);
    /// The name of the index-th sub-section of `section`, in the profile's order.
    std::optional<QString> EnumProfileSubKey(const QString& section, int index) const;

    static constexpr const char* kProfileOrganization = "NOX";
    static constexpr const char* kProfileApplication = "Orca link";

protected:
    /// A language's JSON table (strings.json, ...); nullopt when missing or broken.
    std::optional<QJsonDocument> Table(int lang, const QString& file) const;
    /// The first value of (section, key) over the lookup order that `accept` takes.
    template <typename Accept>
    QJsonValue LookupEntry(const QString& file, const QString& section, const QString& key,
                           Accept accept) const;
    QString FilePath(int lang, const QString& relative) const;

private:
    QString root_;
    mutable std::mutex cacheLock_;
    mutable std::map<QString, std::optional<QJsonDocument>> cache_;
};

/// The module every window base and control of the console loads from: the one the
/// application installed, else a module over the embedded tree.
CNoxModule& GetNoxModule();
/// Installs the application's module (nullptr: back to the default one).
void SetNoxModule(CNoxModule* module);
