#pragma once
// The gateway certificates that the operator trusted, one `a.b.c.d:port fingerprint`
// a line, so that a pinned gateway is trusted again at the next start.

#include "nox/TrustStore.h"

#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orca::settings {

struct KnownGateway {
    in_addr address{};  ///< network byte order
    std::uint16_t port = 0;
    nox::CertificateFingerprint fingerprint{};
};

/// The well-formed lines of the file, in its order; a later line for the same address
/// and port takes the earlier one's place. An address or port that is none, an
/// unreadable fingerprint or anything else on the line leaves the line out.
std::vector<KnownGateway> parseKnownGateways(std::string_view text);
/// Replaces the entry of the same address and port, or appends it.
void setKnownGateway(std::vector<KnownGateway>& gateways, const KnownGateway& gateway);
/// One line each, ending in a line feed.
std::string formatKnownGateways(const std::vector<KnownGateway>& gateways);

}  // namespace orca::settings
