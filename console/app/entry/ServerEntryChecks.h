#pragma once
// The fields a server entry is made of (name, address, port, login, password), as
// the main settings page and the broadcast server dialog check them, and the port
// that follows the SSL box.

#include <QString>

#include <optional>

class QWidget;

namespace orca::entry {

/// The controls of a server entry, alike on the main page and in the broadcast
/// server dialog.
inline constexpr int kAddressEdit = 1000;
inline constexpr int kPortEdit = 1001;
inline constexpr int kLoginEdit = 1002;
inline constexpr int kPasswordEdit = 1003;
inline constexpr int kNameEdit = 1004;
inline constexpr int kSslCheck = 1161;

inline const QString kPlainPortText = QStringLiteral("5555");
inline const QString kSslPortText = QStringLiteral("5556");

/// A port text read whole: decimal digits only, 1 to 65535 (read in 64 bits).
std::optional<int> readPortText(const QString& text);

/// The port text after the SSL box became `sslOn`: the default of the other kind
/// (empty, 0) or of the kind left becomes the default of the new one; any other port
/// stays.
QString sslSwitchedPort(const QString& port, bool sslOn);

struct ServerEntryText {
    QString name;
    QString address;
    QString port;
    QString login;
    QString password;
    bool passwordRequired = true;
};

/// The string ids of a refused entry's box.
struct EntryRefusal {
    int caption = 0;
    int text = 0;
    friend bool operator==(const EntryRefusal&, const EntryRefusal&) = default;
};

/// The first check the entry fails, in the order name, address, port given, port
/// valid, login, password; `passwordTextId` is the text shown for a missing password.
std::optional<EntryRefusal> checkServerEntry(const ServerEntryText& entry, int passwordTextId);

/// Shows the first failed check in a box (exclamation, topmost) over `parent`;
/// whether the entry passed.
bool acceptServerEntry(QWidget* parent, const ServerEntryText& entry, int passwordTextId);

}  // namespace orca::entry
