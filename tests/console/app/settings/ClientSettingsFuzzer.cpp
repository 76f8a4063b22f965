// libFuzzer target of the local settings' reading of the settings file's `Client`
// element, over fake keyboards.
//
// Input: an XML document; its document element is read as the `Client` element.
// What the settings then save must read back as itself.
#include "KeyboardFakes.h"
#include "settings/ClientSettings.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

std::string saved(const CClientSettings& settings) {
    pugi::xml_document doc;
    if (settings.Save(doc) != CClientSettings::kOk) std::abort();
    std::ostringstream out;
    doc.print(out, "", pugi::format_raw);
    return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The outside renderer's own settings file is looked for where there is none.
    setenv("XDG_CONFIG_HOME", "/nonexistent/orca-client-settings-fuzzer", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pugi::xml_document doc;
    if (!doc.load_buffer(data, size)) return 0;
    orca::test::FakeKeyboards keyboards;
    CClientSettings settings(keyboards.hardware());
    if (settings.Load(doc.document_element()) != CClientSettings::kOk) return 0;
    const std::string first = saved(settings);

    pugi::xml_document again;
    if (!again.load_string(first.c_str())) std::abort();
    orca::test::FakeKeyboards otherKeyboards;
    CClientSettings reread(otherKeyboards.hardware());
    if (reread.Load(again.document_element()) != CClientSettings::kOk || saved(reread) != first) std::abort();
    return 0;
}
