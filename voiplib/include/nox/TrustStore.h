#pragma once

#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "nox/Export.h"

namespace nox {

/// SHA-256 of a certificate's DER encoding.
using CertificateFingerprint = std::array<std::uint8_t, 32>;

/// Upper-case hex pairs joined by colons ("AB:01:..."), as the operator is shown it;
/// empty only when out of memory.
NOX_EXPORT std::string formatFingerprint(const CertificateFingerprint& fingerprint) noexcept;

/// Reads 32 hex pairs, with or without colons between them, in either case.
NOX_EXPORT std::optional<CertificateFingerprint> parseFingerprint(std::string_view text) noexcept;

/// Why an SSL connection refused the gateway's certificate.
enum class CertificateRefusal : std::int32_t {
    Unknown = 1,   ///< neither the CA file vouches for it nor is a fingerprint pinned for the server
    Mismatch = 2,  ///< the server has a pinned fingerprint and the certificate does not match it
};

/// The certificate that a refused connection was shown.
struct RefusedCertificate {
    CertificateRefusal reason;
    CertificateFingerprint fingerprint;
    /// For a mismatch, the fingerprint pinned for the gateway, which the certificate did not match.
    std::optional<CertificateFingerprint> pinned = std::nullopt;
    friend bool operator==(const RefusedCertificate&, const RefusedCertificate&) = default;
};

/// Whom the library's SSL connections trust. A gateway's certificate is accepted when it
/// verifies against the CA file (chain and the gateway's IP address), or when its
/// fingerprint equals the one pinned for that gateway's address and port. Every other
/// certificate fails the connection; its fingerprint is kept here so that the console can
/// ask the operator and pin it. Safe to use from any thread.
class NOX_EXPORT TrustStore {
public:
    TrustStore() = default;
    TrustStore(const TrustStore&) = delete;
    TrustStore& operator=(const TrustStore&) = delete;

    /// The store that the library's command channels consult.
    static TrustStore& global() noexcept;

    /// PEM file of the authorities to trust; empty (the default) trusts pins only.
    /// A file that cannot be loaded fails every SSL connection until it is mended.
    void setCaFile(std::string path) noexcept;
    /// Empty also when the name cannot be copied (out of memory): pins alone then decide.
    std::string caFile() const noexcept;

    /// Trusts this certificate for the gateway at address (network byte order) and port,
    /// replacing any earlier pin, and forgets the gateway's last refusal. False when the
    /// pin could not be stored (out of memory).
    bool pin(const in_addr& address, std::uint16_t port, const CertificateFingerprint& fingerprint);
    std::optional<CertificateFingerprint> pinned(const in_addr& address, std::uint16_t port) const noexcept;

    /// The certificate of the last connection to this gateway that was refused, until a
    /// connection to it is trusted or a pin is set for it.
    std::optional<RefusedCertificate> refusedCertificate(const in_addr& address, std::uint16_t port) const noexcept;

    /// Kept by the library's SSL connections as they decide; callers only read the result.
    void recordRefusal(const in_addr& address, std::uint16_t port, const RefusedCertificate& refusal) noexcept;
    void clearRefusal(const in_addr& address, std::uint16_t port) noexcept;

private:
    using Key = std::pair<std::uint32_t, std::uint16_t>;
    static Key keyOf(const in_addr& address, std::uint16_t port) { return {address.s_addr, port}; }

    mutable std::mutex mutex_;
    std::string caFile_;
    std::map<Key, CertificateFingerprint> pins_;
    std::map<Key, RefusedCertificate> refusals_;
};

}  // namespace nox
