#pragma once
// The settings file's XML: the `Client` element of the local settings and the
// `Servers` element with every server, its muted users, panel key labels and
// broadcast servers. Bytes in and out, so that the file's handling stays apart.

#include "settings/SettingsFile.h"

#include <optional>
#include <string>
#include <string_view>

namespace orca::settings {

/// Reads a document's `Client` element into `client` and its servers. An entry that
/// lacks what it needs is left out and the rest read; `complete` then says that the
/// document did not load whole, as it does for a document that does not parse, lacks
/// `Servers` or `Client` (then nothing is read), holds a value that is not what its
/// field takes, or a password that cannot be read back.
LoadedSettings readSettings(std::string_view bytes, CClientSettings& client);

/// The document's bytes: UTF-8, a bare XML declaration, no white space of its own,
/// servers in the given order. Passwords are enciphered when `encipher`, else written
/// empty, and `PasswordEncryption` says which. Nullopt when enciphering or an XML call
/// fails.
std::optional<std::string> writeSettings(const CClientSettings& client, const std::vector<StoredServer>& servers,
                                         bool encipher);

}  // namespace orca::settings
