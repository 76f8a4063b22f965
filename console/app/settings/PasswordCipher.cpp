/*
 * Converts passwords between plain bytes and the base64 text that is stored, with RC4 between the
 * two. The constructor turns the pass phrase into Windows-1250 bytes and hashes them with MD5 into
 * the key; if a step fails, ready_ stays false and the cipher calls return nullopt. Enciphering
 * runs rc4 and then base64Encode, deciphering runs base64Decode and then rc4. The base64 functions
 * and decodePlainPassword need no cipher object.
 */
#include "settings/PasswordCipher.h"

#include "NoxModule.h"
#include "nox/Cp1250.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <QSettings>

#include <climits>

namespace orca::settings {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// 19 groups of 3 bytes make one line of 76 characters.
constexpr std::size_t kGroupsPerLine = 19;

int sextet(char c) {
    const std::size_t at = kAlphabet.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

bool isBlank(char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; }

std::string upToZero(std::string bytes) {
    const std::size_t zero = bytes.find('\0');
    if (zero != std::string::npos) bytes.resize(zero);
    return bytes;
}

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

}  // namespace

QString passwordPassPhrase() {
    // The default applies just when the key is absent from the user's settings. Passwords
    // enciphered under one phrase need the same phrase to be read back.
    const QSettings settings(QSettings::UserScope, QLatin1String(CNoxModule::kProfileOrganization),
                             QLatin1String(CNoxModule::kProfileApplication));
    return settings.value(QLatin1String(kPasswordPassPhraseKey), QLatin1String(kDefaultPasswordPassPhrase))
        .toString();
}

std::string base64Encode(std::string_view bytes) {
    std::string out;
    // 57 bytes fill one line, hence the two characters of line end per 57; the last 4 leave room
    // for a padded tail. For 57 bytes this reserves 76 + 2 + 4 = 82, of which 78 are used.
    out.reserve(bytes.size() / 3 * 4 + bytes.size() / 57 * 2 + 4);
    const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::size_t groups = bytes.size() / 3;
    for (std::size_t g = 0; g < groups; ++g) {
        const std::uint32_t word = (std::uint32_t{at(3 * g)} << 16) | (std::uint32_t{at(3 * g + 1)} << 8) | at(3 * g + 2);
        // "abc" is 0x616263, which splits into 24, 22, 9 and 35 and gives "YWJj".
        for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(word >> shift) & 0x3f];
        // The line end also follows a full last line, so 57 bytes give text that ends in CR LF.
        // base64Decode skips it.
        if ((g + 1) % kGroupsPerLine == 0) out += "\r\n";
    }
    const std::size_t tail = bytes.size() % 3;
    if (tail != 0) {
        // The missing bytes count as zero bits: "a" gives the sextets 24 and 16, then two pads, so
        // "YQ==".
        std::uint32_t word = std::uint32_t{at(3 * groups)} << 16;
        if (tail == 2) word |= std::uint32_t{at(3 * groups + 1)} << 8;
        out += kAlphabet[(word >> 18) & 0x3f];
        out += kAlphabet[(word >> 12) & 0x3f];
        out += tail == 2 ? kAlphabet[(word >> 6) & 0x3f] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t word = 0;
    int held = 0;     // sextets in `word`
    int padding = 0;  // "=" seen, which only blanks may follow
    for (const char c : text) {
        if (isBlank(c)) continue;
        // A completed group resets held to 0, so padding straight after one is refused, as is a
        // third "=" in "YQ===".
        if (c == '=') {
            // One "=" after three characters of a group, two after two.
            if (held < 2 || held + padding >= 4) return std::nullopt;
            ++padding;
            continue;
        }
        const int value = sextet(c);
        // Nothing but blanks and further padding may follow a pad, so two padded texts joined
        // together are refused.
        if (value < 0 || padding != 0) return std::nullopt;
        word = (word << 6) | static_cast<std::uint32_t>(value);
        if (++held == 4) {
            out += static_cast<char>((word >> 16) & 0xff);
            out += static_cast<char>((word >> 8) & 0xff);
            out += static_cast<char>(word & 0xff);
            word = 0;
            held = 0;
        }
    }
    // Padding, once begun, must complete the group: "YQ=" has 2 + 1 and fails, while "YQ=="
    // passes.
    if (padding != 0 && held + padding != 4) return std::nullopt;
    // Unpadded tails are taken too; a lone sextet holds no whole byte.
    if (held == 1) return std::nullopt;
    // Two sextets hold 12 bits, of which the lower 4 are dropped: "YQ" makes 24 * 64 + 16 = 1552,
    // and 1552 >> 4 is 97, "a".
    if (held == 2) out += static_cast<char>((word >> 4) & 0xff);
    if (held == 3) {
        out += static_cast<char>((word >> 10) & 0xff);
        out += static_cast<char>((word >> 2) & 0xff);
    }
    return out;
}

// For passwords stored as base64 without encryption; the result ends before the first zero byte,
// and malformed text gives nullopt.
std::optional<std::string> decodePlainPassword(std::string_view stored) {
    std::optional<std::string> bytes = base64Decode(stored);
    if (!bytes) return std::nullopt;
    return upToZero(std::move(*bytes));
}

struct PasswordCipher::Context {
    OSSL_LIB_CTX* libctx = nullptr;
    OSSL_PROVIDER* defaults = nullptr;
    OSSL_PROVIDER* legacy = nullptr;
    EVP_CIPHER* rc4 = nullptr;

    // The cipher and the providers belong to the library context, so they are released before it.
    // Members may still be null when the constructor returned early.
    ~Context() {
        EVP_CIPHER_free(rc4);
        if (legacy) OSSL_PROVIDER_unload(legacy);
        if (defaults) OSSL_PROVIDER_unload(defaults);
        OSSL_LIB_CTX_free(libctx);
    }
};

// The key depends on the exact bytes hashed: "ł" is one byte in Windows-1250 but two in UTF-8, so
// skipping the conversion would change the key.
PasswordCipher::PasswordCipher(const QString& passPhrase)
    : PasswordCipher(PhraseBytes{nox::utf8ToCp1250(passPhrase.toStdString())}) {}

PasswordCipher::PasswordCipher(PhraseBytes phrase) : context_(std::make_unique<Context>()) {
    Context& c = *context_;
    // A library context of its own keeps the legacy provider, which supplies RC4, out of the rest
    // of the process. The default provider is loaded by name because MD5 is fetched from this
    // context too.
    c.libctx = OSSL_LIB_CTX_new();
    if (!c.libctx) return;
    c.defaults = OSSL_PROVIDER_load(c.libctx, "default");
    c.legacy = OSSL_PROVIDER_load(c.libctx, "legacy");
    if (!c.defaults || !c.legacy) return;
    c.rc4 = EVP_CIPHER_fetch(c.libctx, "RC4", nullptr);
    EVP_MD* md5 = EVP_MD_fetch(c.libctx, "MD5", nullptr);
    if (!c.rc4 || !md5) {
        EVP_MD_free(md5);
        return;
    }
    unsigned int length = 0;
    // The digest is used directly as the key, so its length, the size of key_ and the cipher's key
    // length must all agree.
    const bool hashed = EVP_Digest(phrase.bytes.data(), phrase.bytes.size(), key_.data(), &length, md5, nullptr) == 1 &&
                        length == key_.size() && EVP_CIPHER_get_key_length(c.rc4) == static_cast<int>(key_.size());
    EVP_MD_free(md5);
    ready_ = hashed;
}

PasswordCipher::~PasswordCipher() = default;

// RC4 combines the data with a keystream by XOR, so this one method both enciphers and deciphers.
// Each call makes a new context, which restarts the keystream; a reused one would continue it and
// give other bytes.
std::optional<std::string> PasswordCipher::rc4(std::string_view bytes) const {
    if (!ready_ || bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    const std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_EncryptInit_ex2(ctx.get(), context_->rc4, key_.data(), nullptr, nullptr) != 1)
        return std::nullopt;
    std::string out(bytes.size(), '\0');
    int written = 0;
    int last = 0;
    auto* to = reinterpret_cast<unsigned char*>(out.data());
    // RC4 keeps the length, so any other output size counts as failure. Lengths are int in this
    // interface, hence the INT_MAX test above.
    if (EVP_EncryptUpdate(ctx.get(), to, &written, reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), to + written, &last) != 1 ||
        static_cast<std::size_t>(written) + static_cast<std::size_t>(last) != bytes.size())
        return std::nullopt;
    return out;
}

std::optional<std::string> PasswordCipher::encipherBytes(std::string_view bytes) const {
    if (!ready_) return std::nullopt;
    if (bytes.empty()) return std::string();
    const std::optional<std::string> enciphered = rc4(bytes);
    if (!enciphered) return std::nullopt;
    return base64Encode(*enciphered);
}

std::optional<std::string> PasswordCipher::decipherBytes(std::string_view stored) const {
    if (!ready_) return std::nullopt;
    const std::optional<std::string> bytes = base64Decode(stored);
    if (!bytes) return std::nullopt;
    // nullopt tells of malformed text or a failed cipher, not of a wrong pass phrase: RC4 carries
    // no check value, so another phrase just yields other bytes.
    return rc4(*bytes);
}

std::optional<std::string> PasswordCipher::encipher(std::string_view cp1250) const { return encipherBytes(cp1250); }

std::optional<std::string> PasswordCipher::decipher(std::string_view stored) const {
    std::optional<std::string> plain = decipherBytes(stored);
    if (!plain) return std::nullopt;
    // Unlike decipherBytes, this cuts at the first zero byte, so a password with a zero inside
    // does not come back whole.
    return upToZero(std::move(*plain));
}

bool passwordCipherKnownAnswer() {
    static constexpr PasswordCipher::Key kKey{0x6c, 0xff, 0xcc, 0x78, 0xb2, 0x26, 0x2a, 0xe1,
                                              0xc5, 0xb4, 0xdd, 0x52, 0x7a, 0xb2, 0x2c, 0x89};
    const PasswordCipher cipher{QLatin1String(kDefaultPasswordPassPhrase)};
    // Comparing the key first covers the phrase conversion and the hash; the two calls below then
    // cover RC4 and base64 both ways. The 6 bytes of the sample make two full groups, so 8
    // characters without padding. The result is also false where the legacy provider cannot be
    // loaded.
    if (!cipher.isReady() || cipher.key() != kKey) return false;
    return cipher.encipher("secret") == std::optional<std::string>("wfftfaxk") &&
           cipher.decipher("wfftfaxk") == std::optional<std::string>("secret");
}

}  // namespace orca::settings
