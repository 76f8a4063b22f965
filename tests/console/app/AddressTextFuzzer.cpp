// libFuzzer target of the texts the console takes from the operator and the
// settings file before they reach the network or the disk: dotted addresses and
// the recording folder and base name.
//
// Input: any bytes, read as UTF-8. An address that parses formats as text that
// parses to itself; a cleaned base name has no character that could leave its
// folder, a cleaned folder none but "/".
#include "IPv4Address.h"
#include "RecordingFileNames.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

bool hasAny(const QString& text, const char* characters) {
    for (const char* c = characters; *c; ++c)
        if (text.contains(QLatin1Char(*c))) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const CIPv4Address address(text);
    if (address.isSet() && CIPv4Address(address.format()).value() != address.value()) std::abort();

    QString file = text;
    MakeValidFileName(file, false);
    if (file.size() != text.size() || hasAny(file, "/\\:*?\"<>|")) std::abort();
    if (hasAny(NormalizeFileName(text), "/\\:*?\"<>|")) std::abort();
    if (hasAny(NormalizeFolder(text), "\\:*?\"<>|")) std::abort();
    return 0;
}
