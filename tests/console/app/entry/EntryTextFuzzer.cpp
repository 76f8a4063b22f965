// libFuzzer target of the numbers the server-list entry dialog takes from the
// operator: port texts, the port the SSL box leaves, and the inactivity period
// with its infinity sign.
//
// Input: any bytes, read as UTF-8. A port read is within 1 to 65535 and reads back
// from its own digits; the SSL box leaves a port as it was or gives a default; an
// inactivity text stores 0 exactly when it shows the sign, else a positive value
// that its own text reads back to, with the selection inside the text.
#include "InfinityText.h"
#include "entry/ServerEntryChecks.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    if (const auto port = orca::entry::readPortText(text)) {
        if (*port < 1 || *port > 65535 || orca::entry::readPortText(QString::number(*port)) != port) std::abort();
    }
    for (const bool ssl : {false, true}) {
        const QString switched = orca::entry::sslSwitchedPort(text, ssl);
        if (switched != text && switched != orca::entry::kPlainPortText && switched != orca::entry::kSslPortText)
            std::abort();
    }

    const int caret = static_cast<int>(size % 7);
    const orca::InfinityReading reading = orca::readInfinityText(text, caret, caret + static_cast<int>(size % 3));
    const QString sign(QChar{orca::kInfinitySign});
    if ((reading.value == 0) != (reading.text == sign) && reading.modified) std::abort();
    if (reading.value < 0 || reading.value >= orca::kInfinityThreshold) std::abort();
    if (reading.value > 0 && orca::readInfinityText(reading.text, 0, 0).value != reading.value) std::abort();
    if (reading.selectionStart < 0 || reading.selectionEnd > reading.text.size() ||
        reading.selectionStart > reading.selectionEnd)
        std::abort();
    return 0;
}
