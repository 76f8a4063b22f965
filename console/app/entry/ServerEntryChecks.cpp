/*
 * Turns the typed text of a server entry into a verdict: checkServerEntry finds the first failed
 * check as a pair of string ids, and acceptServerEntry loads these and shows them. Ports are read
 * through one strict digit reader, which also serves the switch between the two default ports.
 */
#include "entry/ServerEntryChecks.h"

#include "IPv4Address.h"
#include "NoxModule.h"
#include "Prompt.h"

#include <charconv>
#include <cstdint>
#include <string>

namespace orca::entry {

namespace {

constexpr int kNoNameCaption = 129;
constexpr int kNoNameText = 130;
constexpr int kNoAddressCaption = 131;
constexpr int kNoAddressText = 132;
constexpr int kNoPortCaption = 133;
constexpr int kNoPortText = 134;
constexpr int kBadPortCaption = 185;
constexpr int kBadPortText = 186;
constexpr int kNoLoginCaption = 135;
constexpr int kNoLoginText = 136;
constexpr int kNoPasswordCaption = 137;
constexpr int kMaxPort = 65535;

// Digits only, in 64 bits; nullopt for anything else or a number beyond them.
std::optional<std::int64_t> readDigits(const QString& text) {
    const std::string digits = text.toStdString();
    // Tested first because from_chars alone would take a leading minus and would stop quietly at a
    // trailing letter.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    std::int64_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, ec] = std::from_chars(digits.data(), end, value);
    // A run of digits too long for 64 bits ends here with a range error.
    if (ec != std::errc() || stop != end) return std::nullopt;
    return value;
}

}  // namespace

std::optional<int> readPortText(const QString& text) {
    const auto value = readDigits(text);
    // "05556" gives 5556; "0" and "65536" give nothing.
    if (!value || *value < 1 || *value > kMaxPort) return std::nullopt;
    return static_cast<int>(*value);
}

QString sslSwitchedPort(const QString& port, bool sslOn) {
    // Empty counts as 0 and is replaced; unreadable text counts as -1, which matches no default,
    // so it stays for the operator to correct.
    const std::int64_t value = port.isEmpty() ? 0 : readDigits(port).value_or(-1);
    // The default of the kind being left: with SSL switched on, "5555" becomes "5556", while
    // "8080" stays.
    const std::int64_t left = sslOn ? kPlainPortText.toInt() : kSslPortText.toInt();
    if (value == 0 || value == left) return sslOn ? kSslPortText : kPlainPortText;
    return port;
}

std::optional<EntryRefusal> checkServerEntry(const ServerEntryText& entry, int passwordTextId) {
    if (entry.name.isEmpty()) return EntryRefusal{kNoNameCaption, kNoNameText};
    // Neither an empty text nor 0.0.0.0 nor anything but four octets is an address.
    if (!CIPv4Address(entry.address).isSet()) return EntryRefusal{kNoAddressCaption, kNoAddressText};
    if (entry.port.isEmpty()) return EntryRefusal{kNoPortCaption, kNoPortText};
    // An empty port was refused above with its own text, so this one means unreadable or out of
    // range.
    if (!readPortText(entry.port)) return EntryRefusal{kBadPortCaption, kBadPortText};
    if (entry.login.isEmpty()) return EntryRefusal{kNoLoginCaption, kNoLoginText};
    if (entry.passwordRequired && entry.password.isEmpty()) return EntryRefusal{kNoPasswordCaption, passwordTextId};
    return std::nullopt;
}

bool acceptServerEntry(QWidget* parent, const ServerEntryText& entry, int passwordTextId) {
    const auto refusal = checkServerEntry(entry, passwordTextId);
    if (!refusal) return true;
    Prompt::Message box;
    box.caption = GetNoxModule().LoadLangString(refusal->caption);
    box.text = GetNoxModule().LoadLangString(refusal->text);
    box.icon = QMessageBox::Warning;
    GetPrompt().ShowMessage(parent, box);
    return false;
}

}  // namespace orca::entry
