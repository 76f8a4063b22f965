// libFuzzer target of the settings folder's readers: Settings.xml and KnownGateways.
//
// Input: one byte, then the file. An even byte makes the rest a Settings.xml, read
// over fake keyboards, saved with enciphered passwords and read again: the second
// reading must be whole and save to the same bytes. An odd byte makes the rest a
// KnownGateways file, whose pins must write and read back as themselves.
#include "KeyboardFakes.h"
#include "settings/KnownGateways.h"
#include "settings/PasswordCipher.h"
#include "settings/SettingsXml.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool enciphers() {
    static const bool works = orca::settings::passwordCipherKnownAnswer();
    return works;
}

std::string savedSettings(std::string_view bytes, bool expectWhole) {
    orca::test::FakeKeyboards keyboards;
    CClientSettings client(keyboards.hardware());
    const orca::settings::LoadedSettings loaded = orca::settings::readSettings(bytes, client);
    if (expectWhole && !loaded.complete) std::abort();
    const std::optional<std::string> saved = orca::settings::writeSettings(client, loaded.servers, enciphers());
    if (!saved) std::abort();
    return *saved;
}

void settingsFile(std::string_view bytes) {
    const std::string first = savedSettings(bytes, false);
    if (savedSettings(first, true) != first) std::abort();
}

bool same(const orca::settings::KnownGateway& a, const orca::settings::KnownGateway& b) {
    return a.address.s_addr == b.address.s_addr && a.port == b.port && a.fingerprint == b.fingerprint;
}

void knownGateways(std::string_view bytes) {
    const auto read = orca::settings::parseKnownGateways(bytes);
    const std::string written = orca::settings::formatKnownGateways(read);
    const auto again = orca::settings::parseKnownGateways(written);
    if (again.size() != read.size()) std::abort();
    for (std::size_t i = 0; i < read.size(); ++i)
        if (!same(read[i], again[i])) std::abort();
    if (orca::settings::formatKnownGateways(again) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Neither the outside renderer's settings nor this installation's are looked at.
    setenv("XDG_CONFIG_HOME", "/nonexistent/orca-settings-file-fuzzer", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1) == 0)
        settingsFile(bytes);
    else
        knownGateways(bytes);
    return 0;
}
