/*
 * Converts the list of trusted gateways between text and a vector with one entry per address and
 * port. Parsing cuts the text at line feeds, lets parseLine accept or drop each line and passes
 * the accepted ones through setKnownGateway, which is where duplicates are merged. Dropped lines
 * leave no trace, so formatting the parsed vector writes a file without them.
 */
#include "settings/KnownGateways.h"

#include "IPv4Address.h"
#include "settings/NumberText.h"

#include <QString>

#include <algorithm>

namespace orca::settings {

namespace {

// The carriage return counts as blank so that lines ending in CR LF parse like the others.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<KnownGateway> parseLine(std::string_view line) {
    line = trimmed(line);
    // npos is the largest size, so the minimum is the first blank of either kind and is npos just
    // when the line has neither.
    const std::size_t blank = std::min(line.find(' '), line.find('\t'));
    if (blank == std::string_view::npos) return std::nullopt;
    const std::string_view endpoint = line.substr(0, blank);
    const std::size_t colon = endpoint.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const CIPv4Address address(QString::fromLatin1(endpoint.data(), static_cast<qsizetype>(colon)));
    const std::optional<int> port = decimalValue(endpoint.substr(colon + 1));
    const std::optional<nox::CertificateFingerprint> fingerprint = nox::parseFingerprint(trimmed(line.substr(blank)));
    // The port range is checked before the cast to 16 bits, where 65536 would become 0.
    if (!address.isSet() || !port || *port <= 0 || *port > 0xFFFF || !fingerprint) return std::nullopt;
    return KnownGateway{address.toInAddr(), static_cast<std::uint16_t>(*port), *fingerprint};
}

}  // namespace

std::vector<KnownGateway> parseKnownGateways(std::string_view text) {
    std::vector<KnownGateway> gateways;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        if (const std::optional<KnownGateway> gateway = parseLine(text.substr(0, end))) setKnownGateway(gateways, *gateway);
        // A last line without a line feed has end equal to the size; the minimum keeps
        // remove_prefix from going one past the text.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return gateways;
}

void setKnownGateway(std::vector<KnownGateway>& gateways, const KnownGateway& gateway) {
    const auto same = std::find_if(gateways.begin(), gateways.end(), [&](const KnownGateway& g) {
        return g.address.s_addr == gateway.address.s_addr && g.port == gateway.port;
    });
    // A replaced entry keeps its position, so the order is that of each gateway's first
    // appearance.
    if (same != gateways.end())
        same->fingerprint = gateway.fingerprint;
    else
        gateways.push_back(gateway);
}

std::string formatKnownGateways(const std::vector<KnownGateway>& gateways) {
    std::string out;
    for (const KnownGateway& g : gateways) {
        out += CIPv4Address::fromInAddr(g.address).format().toStdString();
        out += ':' + std::to_string(g.port) + ' ' + nox::formatFingerprint(g.fingerprint) + '\n';
    }
    return out;
}

}  // namespace orca::settings
