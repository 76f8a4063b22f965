#pragma once
// The stored gateway passwords of the settings file: RC4 under the MD5 of the
// installation's pass phrase, then Base64. The key has 128 bits and no salt, the form
// that the settings files this console shares were written in. Password bytes are
// code page 1250, as the library takes them.

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orca::settings {

/// The `PasswordPassPhrase` setting of this installation, by default the phrase that
/// every program sharing settings files starts with.
QString passwordPassPhrase();
inline constexpr const char* kPasswordPassPhraseKey = "PasswordPassPhrase";
inline constexpr const char* kDefaultPasswordPassPhrase = "Kq8#rZ2%";

/// Base64 with the line breaking of the files: a CR LF after every complete line of 76
/// characters, none after the last group, so that under 57 bytes there is no break.
std::string base64Encode(std::string_view bytes);
/// The bytes of a Base64 text whose line breaks and blanks are left out; nullopt for a
/// text that is not Base64 (another character, a lone last character, misplaced "=").
std::optional<std::string> base64Decode(std::string_view text);

/// A password of a file whose `PasswordEncryption` is 0: Base64 of its plain bytes.
/// The bytes up to the first zero; nullopt when the text is not Base64.
std::optional<std::string> decodePlainPassword(std::string_view stored);

/// The cipher, in an OpenSSL library context of its own (default and legacy
/// providers: RC4 is a legacy algorithm), so that nothing else of the process
/// changes what it finds. Cheap enough to make for each load or save.
class PasswordCipher {
public:
    using Key = std::array<std::uint8_t, 16>;

    /// A phrase given as the bytes that are hashed.
    struct PhraseBytes {
        std::string_view bytes;
    };

    /// Keyed by the MD5 of the phrase's code page 1250 bytes.
    explicit PasswordCipher(const QString& passPhrase = passwordPassPhrase());
    /// Keyed by the MD5 of these bytes.
    explicit PasswordCipher(PhraseBytes phrase);
    ~PasswordCipher();
    PasswordCipher(const PasswordCipher&) = delete;
    PasswordCipher& operator=(const PasswordCipher&) = delete;

    /// Whether both algorithms were found and the key derived.
    bool isReady() const { return ready_; }
    const Key& key() const { return key_; }

    /// The stored text of a password given in code page 1250 bytes; an empty password
    /// is an empty text. Nullopt when the cipher is not ready or fails.
    std::optional<std::string> encipher(std::string_view cp1250) const;
    /// The code page 1250 bytes, up to the first zero, of a stored text; nullopt when
    /// the text is not Base64 or the cipher is not ready or fails.
    std::optional<std::string> decipher(std::string_view stored) const;

    /// Base64 of the enciphered bytes, and back, whatever the bytes stand for.
    std::optional<std::string> encipherBytes(std::string_view bytes) const;
    std::optional<std::string> decipherBytes(std::string_view stored) const;

private:
    std::optional<std::string> rc4(std::string_view bytes) const;

    struct Context;
    std::unique_ptr<Context> context_;
    Key key_{};
    bool ready_ = false;
};

/// The known answer of the cipher under the default phrase: its key, and "secret" as
/// stored. The start-up check of the password cipher.
bool passwordCipherKnownAnswer();

}  // namespace orca::settings
