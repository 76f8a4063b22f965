/*
 * Loads the program's resources from a folder tree with one numbered folder per language, and
 * reads and writes the user's settings. Layouts, accelerators and bitmaps come from the neutral
 * folder alone; texts, icons, cursors and raw resources are sought in the thread's language, then
 * neutral, then English. Loading a dialog or menu therefore parses one neutral layout and fills in
 * each text by a separate lookup, so a partial translation still gives a complete result. JSON
 * tables are cached per module under a lock, while other files are read afresh on each call. One
 * module can be registered for the whole process, and GetNoxModule falls back to a built-in one.
 */
#include "NoxModule.h"

#include "JsonRead.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QPixmap>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>

namespace {

std::atomic<int> gUiLanguage{orca::kLangEnglish};
// Empty means that the thread follows the process-wide language, later changes to it included.
thread_local std::optional<int> tThreadLanguage;
std::atomic<CNoxModule*> gModule{nullptr};

const QString kStrings = QStringLiteral("strings.json");
const QString kDialogTexts = QStringLiteral("dialogs.json");
const QString kMenuTexts = QStringLiteral("menus.json");
const QString kDialogLayouts = QStringLiteral("dialog-layouts.json");
const QString kMenuLayouts = QStringLiteral("menu-layouts.json");
const QString kAccelerators = QStringLiteral("accelerators.json");

// A file that cannot be opened gives nullopt; an existing empty file gives an empty array.
// LoadLangResource relies on the difference.
std::optional<QByteArray> readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll();
}

// A fresh QSettings is made for each access and destroyed right after it. This lets the functions
// below share no object between threads, and a written value is flushed when the temporary goes.
QSettings userProfile() {
    return QSettings(QSettings::UserScope, CNoxModule::kProfileOrganization,
                     CNoxModule::kProfileApplication);
}

QString profileKey(const QString& section, const QString& entry) {
    return section + u'/' + entry;
}

}  // namespace

CNoxModule::CNoxModule(QString root) : root_(std::move(root)) {}

CNoxModule::~CNoxModule() {
    CNoxModule* self = this;
    // Clears the global pointer only if it still names this module, so destroying an old module
    // does not unregister one set after it.
    gModule.compare_exchange_strong(self, nullptr);
}

void CNoxModule::SetUiLanguage(int lang) { gUiLanguage = lang; }
int CNoxModule::UiLanguage() { return gUiLanguage; }
int CNoxModule::ThreadLanguage() { return tThreadLanguage.value_or(gUiLanguage.load()); }
void CNoxModule::SetThreadLanguage(std::optional<int> lang) { tThreadLanguage = lang; }

// The order holds no language twice: another language gives itself, neutral, English; English
// gives English, neutral; neutral gives neutral, English.
std::vector<int> CNoxModule::LookupOrder(int lang) {
    std::vector<int> order{lang};
    for (int next : {orca::kLangNeutral, orca::kLangEnglish})
        if (std::find(order.begin(), order.end(), next) == order.end()) order.push_back(next);
    return order;
}

QString CNoxModule::FilePath(int lang, const QString& relative) const {
    return root_ + u'/' + QString::number(lang) + u'/' + relative;
}

std::optional<QJsonDocument> CNoxModule::Table(int lang, const QString& file) const {
    const QString path = FilePath(lang, file);
    // The lock is held while the file is read and parsed, so two threads asking for one table
    // parse it once, and the second waits.
    std::lock_guard lock(cacheLock_);
    if (const auto it = cache_.find(path); it != cache_.end()) return it->second;
    std::optional<QJsonDocument> doc;
    if (const auto bytes = readFile(path)) {
        QJsonParseError error{};
        QJsonDocument parsed = QJsonDocument::fromJson(*bytes, &error);
        if (error.error == QJsonParseError::NoError && parsed.isObject()) doc = std::move(parsed);
    }
    // Failures are cached too. A missing or broken file is not tried again by this module, and a
    // file changed on disk later is not noticed.
    cache_.emplace(path, doc);
    return doc;
}

// Returns the first value in lookup order that accept approves. An entry of the wrong type is
// passed over like a missing one, so the next language gets its turn. An empty section means the
// table's top level; an absent section reads as an empty object. If nothing fits, the result is a
// null value, which callers turn into an empty string or no list.
template <typename Accept>
QJsonValue CNoxModule::LookupEntry(const QString& file, const QString& section,
                                   const QString& key, Accept accept) const {
    for (int lang : LookupOrder(ThreadLanguage())) {
        const auto table = Table(lang, file);
        if (!table) continue;
        QJsonObject scope = table->object();
        if (!section.isEmpty()) scope = scope.value(section).toObject();
        const QJsonValue v = scope.value(key);
        if (accept(v)) return v;
    }
    return {};
}

QString CNoxModule::LoadLangString(int id) const {
    return LookupEntry(kStrings, {}, QString::number(id), [](const QJsonValue& v) {
               return v.isString();
           }).toString();
}

bool CNoxModule::HasLanguage(int lang) const {
    const auto table = Table(lang, kStrings);
    // Asks this language's own table directly, with no fallback: through LookupEntry a missing
    // language would seem present whenever neutral or English has the string.
    return table && table->object().value(QStringLiteral("128")).isString();
}

std::optional<orca::DialogTemplate> CNoxModule::LoadLangDialog(const orca::ResourceKey& key) const {
    const auto layouts = Table(orca::kLangNeutral, kDialogLayouts);
    if (!layouts) return std::nullopt;
    const QJsonValue layout = layouts->object().value(key.text());
    if (!layout.isObject()) return std::nullopt;
    // A dialog known by a name instead of a number gets id 0.
    const auto id = orca::json::keyToInt(key.text());
    auto t = orca::DialogTemplate::fromLayout(id.value_or(0), layout.toObject());
    if (!t) return std::nullopt;
    const auto isString = [](const QJsonValue& v) { return v.isString(); };
    const auto isList = [](const QJsonValue& v) { return orca::json::toStrings(v).has_value(); };
    t->caption = LookupEntry(kDialogTexts, key.text(), QStringLiteral("caption"), isString).toString();
    for (orca::DialogControl& c : t->controls) {
        const QString cid = QString::number(c.id);
        c.text = LookupEntry(kDialogTexts, key.text(), cid, isString).toString();
        // A control's text and its list share one key, and each lookup accepts only its own type.
        // If the thread's language has a string there and English a list, the control gets both.
        const QJsonValue items = LookupEntry(kDialogTexts, key.text(), cid, isList);
        if (const auto list = orca::json::toStrings(items)) {
            c.items = *list;
            c.hasItems = true;
        }
    }
    return t;
}

// Collects the item lists of a dialog by control id. The result is never an empty hash: a dialog
// without lists gives nullopt, like one that fails to load. If two controls share an id, the later
// list replaces the earlier.
std::optional<QHash<int, QStringList>> CNoxModule::LoadLangDlgInit(
    const orca::ResourceKey& key) const {
    const auto t = LoadLangDialog(key);
    if (!t) return std::nullopt;
    QHash<int, QStringList> init;
    for (const orca::DialogControl& c : t->controls)
        if (c.hasItems) init.insert(c.id, c.items);
    if (init.isEmpty()) return std::nullopt;
    return init;
}

namespace {

// Walks the tree in place and asks for each text by key: a command's id in decimal, a popup's
// name. Both kinds of key live in one section of the text table, which works because the layout
// parser refuses popup names that read as numbers.
void fillMenuTexts(std::vector<orca::MenuItem>& items, const std::function<QString(const QString&)>& text) {
    for (orca::MenuItem& item : items) {
        switch (item.type) {
        case orca::MenuItem::Type::Command: item.text = text(QString::number(item.id)); break;
        case orca::MenuItem::Type::Popup:
            item.text = text(item.popup);
            fillMenuTexts(item.items, text);
            break;
        case orca::MenuItem::Type::Separator: break;
        }
    }
}

}  // namespace

std::optional<orca::MenuTemplate> CNoxModule::LoadLangMenu(const orca::ResourceKey& key) const {
    const auto layouts = Table(orca::kLangNeutral, kMenuLayouts);
    if (!layouts) return std::nullopt;
    const QJsonValue layout = layouts->object().value(key.text());
    if (!layout.isArray()) return std::nullopt;
    auto t = orca::MenuTemplate::fromLayout(orca::json::keyToInt(key.text()).value_or(0),
                                            layout.toArray());
    if (!t) return std::nullopt;
    // Each item is looked up on its own, so one menu can mix languages where a translation has
    // gaps. An item found nowhere keeps an empty text and does not make the load fail.
    fillMenuTexts(t->items, [&](const QString& itemKey) {
        return LookupEntry(kMenuTexts, key.text(), itemKey, [](const QJsonValue& v) {
                   return v.isString();
               }).toString();
    });
    return t;
}

std::optional<std::vector<orca::Accelerator>> CNoxModule::LoadModuleAccelerators(
    const orca::ResourceKey& key) const {
    const auto table = Table(orca::kLangNeutral, kAccelerators);
    if (!table) return std::nullopt;
    const QJsonValue layout = table->object().value(key.text());
    // Tells an absent table from an empty one: no array gives nullopt, while an empty array gives
    // an empty list.
    if (!layout.isArray()) return std::nullopt;
    return orca::acceleratorsFromLayout(layout.toArray());
}

QImage CNoxModule::LoadModuleBitmap(const orca::ResourceKey& key) const {
    // A file that is missing or unreadable gives a null QImage, which the caller has to check for.
    return QImage(FilePath(orca::kLangNeutral, QStringLiteral("bitmaps/") + key.text() + ".png"));
}

namespace {

// The file of an image resource (icons, cursors) nearest to the wanted size: the
// exact one, else the smallest larger one, else the largest.
std::optional<QString> nearestSizedFile(const QString& folder, const QString& name, int size) {
    const QString exact = QStringLiteral("%1/%2-%3.png").arg(folder, name).arg(size);
    if (QFile::exists(exact)) return exact;
    // The name is escaped so that characters special to a pattern match literally, and the anchors
    // keep "12" from matching a file named "112-16.png".
    const QRegularExpression pattern(
        QStringLiteral("^%1-([0-9]{1,4})\\.png$").arg(QRegularExpression::escape(name)));
    int best = -1;
    for (const QString& file : QDir(folder).entryList(QDir::Files)) {
        const auto m = pattern.match(file);
        if (!m.hasMatch()) continue;
        const int s = m.captured(1).toInt();
        // Larger candidates beat smaller ones, and among equals in kind the nearer wins, so the
        // order of the listing does not matter. With sizes 16, 24 and 32, a wish for 20 gives 24;
        // a wish for 64 gives 32.
        const bool better = best < 0 || (s >= size && (best < size || s < best)) ||
                            (s < size && best < size && s > best);
        if (better) best = s;
    }
    if (best < 0) return std::nullopt;
    return QStringLiteral("%1/%2-%3.png").arg(folder, name).arg(best);
}

}  // namespace

QIcon CNoxModule::LoadLangIcon(const orca::ResourceKey& key, int width, int height) const {
    if (width < 1 || height < 1) return {};
    for (int lang : LookupOrder(ThreadLanguage())) {
        // Language goes before size: a folder holding the icon in any size ends the search, even
        // if a later one has the exact size. The longer side is the wanted size, so 16 x 24 looks
        // for 24.
        const auto file = nearestSizedFile(FilePath(lang, QStringLiteral("icons")), key.text(),
                                           std::max(width, height));
        if (!file) continue;
        QImage image(*file);
        // An unreadable file ends the search with an empty icon; later languages are not tried.
        if (image.isNull()) return {};
        if (image.size() != QSize(width, height))
            image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // An icon keeps its alpha channel even when every pixel is opaque: the grey and
        // faded copies treat images with alpha apart from those without.
        return QIcon(QPixmap::fromImage(image, Qt::NoOpaqueDetection));
    }
    return {};
}

std::optional<QCursor> CNoxModule::LoadLangCursor(const orca::ResourceKey& key, int width,
                                                  int height) const {
    if (width < 1 || height < 1) return std::nullopt;
    for (int lang : LookupOrder(ThreadLanguage())) {
        const auto file = nearestSizedFile(FilePath(lang, QStringLiteral("cursors")), key.text(),
                                           std::max(width, height));
        if (!file) continue;
        QPixmap pixmap(*file);
        if (pixmap.isNull()) return std::nullopt;
        if (pixmap.size() != QSize(width, height))
            pixmap = pixmap.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // No hot spot is given, so Qt puts it at the centre of the pixmap.
        return QCursor(pixmap);
    }
    return std::nullopt;
}

std::optional<QByteArray> CNoxModule::LoadLangResource(const orca::ResourceKey& key,
                                                       const QString& type) const {
    // Type and key become a folder and a file name. A slash in either would change the depth of
    // the path, and a leading dot covers "." and "..", so both are refused before a file is
    // touched.
    if (type.isEmpty() || type.contains(u'/') || type.startsWith(u'.') ||
        key.text().contains(u'/') || key.text().startsWith(u'.'))
        return std::nullopt;
    // The first file that opens wins, even an empty one; it hides the same resource in later
    // languages.
    for (int lang : LookupOrder(ThreadLanguage()))
        if (auto bytes = readFile(FilePath(lang, type + u'/' + key.text()))) return bytes;
    return std::nullopt;
}

std::unique_ptr<QBuffer> CNoxModule::LoadLangResourceStream(const orca::ResourceKey& key,
                                                            const QString& type) const {
    const auto bytes = LoadLangResource(key, type);
    // An empty resource counts as missing here, although LoadLangResource returns it.
    if (!bytes || bytes->isEmpty()) return nullptr;
    auto buffer = std::make_unique<QBuffer>();
    // The data must be set before opening, since QBuffer ignores setData while open. The caller
    // owns the buffer and can read it after the module is gone.
    buffer->setData(*bytes);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

QString CNoxModule::LoadLangHtml(const orca::ResourceKey& key) const {
    // The suffix is added here, so callers pass the bare key. Missing and empty pages both come
    // back as an empty string.
    const auto bytes = LoadLangResource(key.text() + QStringLiteral(".html"), QStringLiteral("html"));
    return bytes ? QString::fromUtf8(*bytes) : QString();
}

QString CNoxModule::GetVersionString() { return QStringLiteral(ORCA_VERSION_FIELDS); }

int CNoxModule::GetProfileInt(const QString& section, const QString& entry,
                              int defaultValue) const {
    const QVariant v = userProfile().value(profileKey(section, entry));
    if (!v.isValid()) return defaultValue;
    // Whole text only: "12abc" or " 12" is not a number, and neither is one beyond 32 bits.
    const QString text = v.toString();
    bool ok = false;
    // Parsing in 64 bits lets the range check see values that are too big: 2147483648 parses and
    // is then refused. The comparison with the trimmed text is needed because toLongLong itself
    // skips surrounding spaces.
    const qlonglong n = text.toLongLong(&ok, 10);
    if (!ok || text.trimmed() != text || n < std::numeric_limits<int>::min() ||
        n > std::numeric_limits<int>::max())
        return defaultValue;
    return static_cast<int>(n);
}

void CNoxModule::WriteProfileInt(const QString& section, const QString& entry, int value) {
    userProfile().setValue(profileKey(section, entry), value);
}

QString CNoxModule::GetProfileString(const QString& section, const QString& entry,
                                     const QString& defaultValue) const {
    const QVariant v = userProfile().value(profileKey(section, entry));
    // The default stands in only for an absent entry; a stored empty string is returned as it is.
    return v.isValid() ? v.toString() : defaultValue;
}

void CNoxModule::WriteProfileString(const QString& section, const QString& entry,
                                    const QString& value) {
    userProfile().setValue(profileKey(section, entry), value);
}

std::optional<QByteArray> CNoxModule::GetProfileBinaryExact(const QString& section,
                                                            const QString& entry,
                                                            qsizetype size) const {
    const QVariant v = userProfile().value(profileKey(section, entry));
    // An entry of another type, such as text, is not converted, and a length other than the asked
    // one counts as no value. Callers therefore get exactly size bytes or nothing.
    if (v.typeId() != QMetaType::QByteArray) return std::nullopt;
    QByteArray bytes = v.toByteArray();
    if (bytes.size() != size) return std::nullopt;
    return bytes;
}

void CNoxModule::WriteProfileBinary(const QString& section, const QString& entry,
                                    const QByteArray& value) {
    userProfile().setValue(profileKey(section, entry), value);
}

std::optional<QString> CNoxModule::EnumProfileSubKey(const QString& section, int index) const {
    QSettings s = userProfile();
    s.beginGroup(section);
    const QStringList groups = s.childGroups();
    // Callers can count up from 0 until nullopt. The list is read anew on each call, so adding or
    // removing subkeys during such a loop shifts the positions.
    if (index < 0 || index >= groups.size()) return std::nullopt;
    return groups.at(index);
}

// The built-in module is created on the first call that finds none registered, and then lives
// until the program ends. References taken earlier do not follow a later SetNoxModule.
CNoxModule& GetNoxModule() {
    if (CNoxModule* m = gModule.load()) return *m;
    static CNoxModule embedded;
    return embedded;
}

// Only the pointer is kept, so the caller still owns the module. Passing null brings back the
// built-in one.
void SetNoxModule(CNoxModule* module) { gModule = module; }
