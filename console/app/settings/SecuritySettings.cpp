/*
 * Writes the two access passwords and four integer flags as attributes of one element, and reads
 * them back. On saving, a password goes from QString to little-endian UTF-16 bytes and then
 * through the cipher to Base64; loading runs the same steps backwards. The cipher is keyed here by
 * the UTF-16 bytes of the phrase, so an element has to be loaded with the phrase it was saved
 * with.
 */
#include "settings/SecuritySettings.h"

#include "NoxModule.h"
#include "settings/NumberText.h"
#include "settings/PasswordCipher.h"

#include <QSettings>

#include <array>
#include <optional>
#include <string>
#include <utility>

namespace orca::settings {

namespace {

constexpr const char* kElement = "Security";

// UTF-16 in the byte order of the files, little-endian, without a terminator.
std::string utf16Bytes(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()) * 2);
    for (const QChar c : text) {
        // The low byte goes first: U+0105 becomes the bytes 05 01.
        bytes += static_cast<char>(c.unicode() & 0xff);
        bytes += static_cast<char>(c.unicode() >> 8);
    }
    return bytes;
}

// Up to the first zero unit; an odd last byte is no unit.
QString fromUtf16Bytes(std::string_view bytes) {
    QString text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // Each byte passes through uint8_t because a plain char may be signed: 0x85 would
        // otherwise widen to a negative int and spoil the upper half of the unit.
        const char16_t unit = static_cast<char16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                                    (static_cast<std::uint8_t>(bytes[i + 1]) << 8));
        if (unit == 0) break;
        text += QChar(unit);
    }
    return text;
}

}  // namespace

QString securityPassPhrase() {
    const QSettings settings(QSettings::UserScope, QLatin1String(CNoxModule::kProfileOrganization),
                             QLatin1String(CNoxModule::kProfileApplication));
    // A setting that is absent reads as an empty string, on which Save refuses to write.
    return settings.value(QLatin1String(kSecurityPassPhraseKey)).toString();
}

bool CSecuritySettings::setAdminPassword(const QString& password, const QString& confirmation) {
    // A mismatch leaves the old password in place; two empty strings match and so clear it.
    if (password != confirmation) return false;
    adminPassword_ = password;
    return true;
}

bool CSecuritySettings::setUserPassword(const QString& password, const QString& confirmation) {
    if (password != confirmation) return false;
    userPassword_ = password;
    return true;
}

int CSecuritySettings::Save(pugi::xml_node parent, const QString& passPhrase) const {
    // A built-in key would protect nothing: without a phrase of the installation no
    // password is written.
    if (passPhrase.isEmpty()) return kCipherError;
    const std::string phrase = utf16Bytes(passPhrase);
    const PasswordCipher cipher(PasswordCipher::PhraseBytes{phrase});
    const std::optional<std::string> admin = cipher.encipherBytes(utf16Bytes(adminPassword_));
    const std::optional<std::string> user = cipher.encipherBytes(utf16Bytes(userPassword_));
    // Both results are checked before anything is appended, so a cipher failure leaves `parent`
    // untouched.
    if (!admin || !user) return kCipherError;

    pugi::xml_node security = parent.append_child(kElement);
    if (!security) return kXmlError;
    const std::array<std::pair<const char*, std::string>, 6> attributes{{
        {"AdminPassword", *admin},
        {"UserPassword", *user},
        {"LocalSettings", std::to_string(localSettings_)},
        {"EditServers", std::to_string(editServers_)},
        {"AppEnter", std::to_string(appEnter_)},
        {"AppExit", std::to_string(appExit_)},
    }};
    for (const auto& [name, value] : attributes) {
        pugi::xml_attribute a = security.append_attribute(name);
        if (!a || !a.set_value(value.c_str())) return kXmlError;
    }
    return kOk;
}

int CSecuritySettings::Load(pugi::xml_node security, const QString& passPhrase) {
    if (!security) return kXmlError;
    const std::string phrase = utf16Bytes(passPhrase);
    const PasswordCipher cipher(PasswordCipher::PhraseBytes{phrase});
    // Once the attribute is present the member is replaced: an empty phrase, like text the cipher
    // rejects, clears the password already held instead of keeping it.
    const auto password = [&](const char* name, QString& member) {
        const pugi::xml_attribute a = security.attribute(name);
        if (!a) return;
        const std::optional<std::string> bytes =
            passPhrase.isEmpty() ? std::nullopt : cipher.decipherBytes(a.value());
        member = bytes ? fromUtf16Bytes(*bytes) : QString();
    };
    password("AdminPassword", adminPassword_);
    password("UserPassword", userPassword_);
    const std::array<std::pair<const char*, int*>, 4> flags{{
        {"LocalSettings", &localSettings_},
        {"EditServers", &editServers_},
        {"AppEnter", &appEnter_},
        {"AppExit", &appExit_},
    }};
    for (const auto& [name, member] : flags)
        if (const pugi::xml_attribute a = security.attribute(name)) *member = decimalOrZero(std::string_view(a.value()));
    return kOk;
}

}  // namespace orca::settings
