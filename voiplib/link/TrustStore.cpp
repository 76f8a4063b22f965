/*
 * Turns certificate fingerprints into hexadecimal text and back, and keeps, per address and port,
 * the fingerprint pinned there and the latest certificate refused there. One mutex guards the CA
 * file path and both maps, and lookups return copies, so a caller holds nothing that another
 * thread can change. A stored pin erases the refusal recorded for the same address and port.
 */
#include "nox/TrustStore.h"

namespace nox {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// A 32-byte fingerprint gives 95 characters, 32 pairs with 31 colons between them, so the 96
// reserved are enough. The result is empty when memory runs out.
std::string formatFingerprint(const CertificateFingerprint& fingerprint) noexcept {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    try {
        std::string text;
        text.reserve(fingerprint.size() * 3);
        for (std::uint8_t byte : fingerprint) {
            if (!text.empty()) text += ':';
            text += kDigits[byte >> 4];
            text += kDigits[byte & 0x0F];
        }
        return text;
    } catch (...) {
        return {};
    }
}

std::optional<CertificateFingerprint> parseFingerprint(std::string_view text) noexcept {
    // Either every pair is separated by a colon or none is.
    const bool colons = text.size() == 32 * 3 - 1;
    // The length alone picks the form, 95 characters with colons or 64 without, which also keeps
    // all the indexing below inside the text.
    if (!colons && text.size() != 32 * 2) return std::nullopt;
    const std::size_t step = colons ? 3 : 2;
    CertificateFingerprint fingerprint{};
    for (std::size_t i = 0; i < fingerprint.size(); ++i) {
        const std::size_t at = i * step;
        const int high = hexValue(text[at]);
        const int low = hexValue(text[at + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // No colon follows the last pair: for i = 31 text[at + 2] would be text[95], one past the
        // end.
        if (colons && i + 1 < fingerprint.size() && text[at + 2] != ':') return std::nullopt;
        // For the pair "A3", 10 << 4 | 3 gives 163.
        fingerprint[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return fingerprint;
}

TrustStore& TrustStore::global() noexcept {
    static TrustStore store;
    return store;
}

void TrustStore::setCaFile(std::string path) noexcept {
    std::lock_guard lock(mutex_);
    caFile_ = std::move(path);
}

std::string TrustStore::caFile() const noexcept {
    std::lock_guard lock(mutex_);
    try {
        return caFile_;
    } catch (...) {
        return {};
    }
}

bool TrustStore::pin(const in_addr& address, std::uint16_t port, const CertificateFingerprint& fingerprint) {
    std::lock_guard lock(mutex_);
    try {
        pins_[keyOf(address, port)] = fingerprint;
    } catch (...) {
        return false;
    }
    // Reached only once the pin is stored, so a failed pin leaves the refusal on record.
    refusals_.erase(keyOf(address, port));
    return true;
}

std::optional<CertificateFingerprint> TrustStore::pinned(const in_addr& address, std::uint16_t port) const noexcept {
    std::lock_guard lock(mutex_);
    const auto found = pins_.find(keyOf(address, port));
    if (found == pins_.end()) return std::nullopt;
    return found->second;
}

std::optional<RefusedCertificate> TrustStore::refusedCertificate(const in_addr& address,
                                                                 std::uint16_t port) const noexcept {
    std::lock_guard lock(mutex_);
    const auto found = refusals_.find(keyOf(address, port));
    if (found == refusals_.end()) return std::nullopt;
    return found->second;
}

void TrustStore::recordRefusal(const in_addr& address, std::uint16_t port,
                               const RefusedCertificate& refusal) noexcept {
    std::lock_guard lock(mutex_);
    try {
        refusals_[keyOf(address, port)] = refusal;
    } catch (...) {
        // The connection is refused all the same; only the report of it is lost.
    }
}

void TrustStore::clearRefusal(const in_addr& address, std::uint16_t port) noexcept {
    std::lock_guard lock(mutex_);
    refusals_.erase(keyOf(address, port));
}

}  // namespace nox
