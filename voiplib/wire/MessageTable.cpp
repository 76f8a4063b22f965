/*
 * Holds the message patterns in English and Polish and finds one by id and language. A message's
 * place in its table is its id minus FirstId, so a lookup needs no search among the messages, and
 * compile-time checks keep both tables in that order. The language is searched for in a short
 * list; one that is not there gets the English pattern. All data is constant with static lifetime,
 * so lookups need no lock and the views they return stay valid.
 */
#include <array>
#include <cstddef>
#include <string_view>

#include "wire/LibraryMessages.h"

#ifndef NOX_PRODUCT_URL
#error "NOX_PRODUCT_URL must name the product's web address"
#endif

namespace nox {
namespace {

// Ids run without gaps from 181 to 201, that is FirstId to FirstId + MessageCount - 1. A new
// message goes at the end of that range, with MessageCount raised and a row added to both tables;
// otherwise the build stops.
constexpr std::size_t FirstId = 181;
constexpr std::size_t MessageCount = 21;

struct MessageEntry {
    // Lookup does not read this; it is there for the compile-time check that the row stands at the
    // position its id demands.
    MessageId id;
    // Views a string literal, so copying an entry or returning the view copies no text.
    std::string_view text;
};

using MessageTable = std::array<MessageEntry, MessageCount>;

// Arguments fill placeholders strictly from left to right, so their order here is a contract with
// the callers: LogonError takes four address numbers, then the port, then a string.
// NOX_PRODUCT_URL is joined to the neighbouring literals by the compiler, so it must itself be a
// string literal, and it becomes part of a pattern: a "%d" or "%s" within it would take an
// argument.
constexpr MessageTable EnglishTexts{{
    {MessageId::UpgradeFinished, "Software upgrade has been finished."},
    {MessageId::LogonError, "Logon error to IP: %d.%d.%d.%d port: %d as %s"},
    {MessageId::IncorrectPassword, "Incorrect password."},
    {MessageId::UpgradeSucceeded, "Software upgrade has succeeded."},
    {MessageId::UpgradeFailed, "Software upgrade has failed!"},
    {MessageId::ResponseTimeout, "Waiting period for the server response has been exceeded."},
    {MessageId::CodecError, "GStreamer codec error"},
    {MessageId::ReceiverGraphFailed,
     "Receiver graph creation has failed!\nCheck audio output configuration and make sure that "
     "the GStreamer plugins of Orca Link are installed."},
    {MessageId::SenderGraphFailed,
     "Sender graph creation has failed!\nCheck audio input configuration and make sure that "
     "the GStreamer plugins of Orca Link are installed."},
    {MessageId::IncorrectServerResponse,
     "Incorrect server response.\nPossible causes:\nlogged users limit has been exceeded,\n"
     "attempt to logon to the SSL port as to the unencrypted port,\n"
     "attempt to logon to the unencrypted port as to the SSL port,\n"
     "attempt to logon to port not belonging to the HUX-5 server."},
    {MessageId::TransceiverConfigError, "Transceiver configuration error"},
    {MessageId::TransceiverTypeNotSet, "Transceiver type has not been set in the administrative panel."},
    {MessageId::TransmitterGraphFailed, "Transmitter graph creation has failed!"},
    {MessageId::RendererBranchFailed, "VoIP renderer branch creation has failed!"},
    {MessageId::ConsoleVersionTooOld,
     "Orca software version is too old.\nPlease download the new version from the website " NOX_PRODUCT_URL},
    {MessageId::FirmwareVersionTooOld,
     "HUX-5 firmware version is too old.\nThe current version of the transmission protocol is %d.%d "
     "and required is %d.%d.\nYou can find the required upgrade on the website " NOX_PRODUCT_URL},
    {MessageId::SslLibrariesMissing, "Check whether OpenSSL 3 (libssl3) is installed."},
    {MessageId::SslInitError, "Error during initialization of the SSL libraries!"},
    {MessageId::FileCreationFailed, "Creation of the file %s has failed!"},
    {MessageId::UntrustedCertificate,
     "The server's certificate is not trusted.\nSHA-256 fingerprint of the certificate:\n%s"},
    {MessageId::PinnedCertificateMismatch,
     "The server's certificate is not trusted: it does not match the certificate pinned for this server.\n"
     "SHA-256 fingerprint of the certificate:\n%s\nSHA-256 fingerprint of the pinned certificate:\n%s"},
}};

// Each row needs the same placeholders in the same order as its English counterpart, because
// callers pass one argument list whatever the language. FirmwareVersionTooOld, for example, names
// the current version first and the required one second in both. The compile-time check looks at
// ids and empty texts only, so a translation that needs another word order must be phrased around
// this.
constexpr MessageTable PolishTexts{{
    {MessageId::UpgradeFinished, "Aktualizacja oprogramowania została zakończona."},
    {MessageId::LogonError, "Błąd logowania do IP: %d.%d.%d.%d port: %d jako %s"},
    {MessageId::IncorrectPassword, "Nieprawidłowe hasło."},
    {MessageId::UpgradeSucceeded, "Aktualizacja oprogramowania zakończyła się powodzeniem."},
    {MessageId::UpgradeFailed, "Aktualizacja oprogramowania nie powiodła się!"},
    {MessageId::ResponseTimeout, "Przekroczono czas oczekiwania na odpowiedź serwera."},
    {MessageId::CodecError, "Błąd kodeka GStreamer"},
    {MessageId::ReceiverGraphFailed,
     "Nie udało się utworzyć grafu odbiornika!\nSprawdź konfigurację wyjścia audio i upewnij się, "
     "że wtyczki GStreamer programu Orca Link są zainstalowane."},
    {MessageId::SenderGraphFailed,
     "Nie udało się utworzyć grafu nadawcy!\nSprawdź konfigurację wejścia audio i upewnij się, "
     "że wtyczki GStreamer programu Orca Link są zainstalowane."},
    {MessageId::IncorrectServerResponse,
     "Nieprawidłowa odpowiedź serwera.\nMożliwe przyczyny:\nprzekroczono limit zalogowanych użytkowników,\n"
     "próba logowania do portu SSL jak do portu nieszyfrowanego,\n"
     "próba logowania do portu nieszyfrowanego jak do portu SSL,\n"
     "próba logowania do portu, który nie należy do serwera HUX-5."},
    {MessageId::TransceiverConfigError, "Błąd konfiguracji radiotelefonu"},
    {MessageId::TransceiverTypeNotSet, "Typ radiotelefonu nie został ustawiony w panelu administracyjnym."},
    {MessageId::TransmitterGraphFailed, "Nie udało się utworzyć grafu nadajnika!"},
    {MessageId::RendererBranchFailed, "Nie udało się utworzyć gałęzi renderera VoIP!"},
    {MessageId::ConsoleVersionTooOld,
     "Wersja oprogramowania Orca jest zbyt stara.\nPobierz nową wersję ze strony " NOX_PRODUCT_URL},
    {MessageId::FirmwareVersionTooOld,
     "Wersja oprogramowania układowego HUX-5 jest zbyt stara.\nBieżąca wersja protokołu transmisji to %d.%d, "
     "a wymagana to %d.%d.\nWymaganą aktualizację można znaleźć na stronie " NOX_PRODUCT_URL},
    {MessageId::SslLibrariesMissing, "Sprawdź, czy biblioteka OpenSSL 3 (libssl3) jest zainstalowana."},
    {MessageId::SslInitError, "Błąd podczas inicjalizacji bibliotek SSL!"},
    {MessageId::FileCreationFailed, "Nie udało się utworzyć pliku %s!"},
    {MessageId::UntrustedCertificate,
     "Certyfikat serwera nie jest zaufany.\nOdcisk cyfrowy SHA-256 certyfikatu:\n%s"},
    {MessageId::PinnedCertificateMismatch,
     "Certyfikat serwera nie jest zaufany: nie zgadza się z certyfikatem przypiętym dla tego serwera.\n"
     "Odcisk cyfrowy SHA-256 certyfikatu:\n%s\nOdcisk cyfrowy SHA-256 przypiętego certyfikatu:\n%s"},
}};

// Lookup is by position, so every table must list every id once, in order.
constexpr bool coversEveryIdInOrder(const MessageTable& table) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        // A row left out at the end still compiles as an initialiser, but leaves an entry with a
        // zero id and an empty text, which fails here. A duplicate or swapped row fails too, since
        // position i accepts only id 181 + i.
        if (static_cast<std::size_t>(table[i].id) != FirstId + i || table[i].text.empty()) {
            return false;
        }
    }
    return true;
}
// Each table needs its own assertion; messageText relies on these and does not compare the id of
// the row it returns.
static_assert(coversEveryIdInOrder(EnglishTexts));
static_assert(coversEveryIdInOrder(PolishTexts));

struct LanguageTexts {
    std::uint16_t languageId;
    // A reference, so listing a language does not copy its table. The table must have static
    // storage, both for this constant initialisation and for the pointer findTexts hands out.
    const MessageTable& texts;
};

// A further language needs a table, an assertion like those above and a row here, with the array
// size raised to match.
constexpr std::array<LanguageTexts, 2> Languages{{
    {LanguageEnglish, EnglishTexts},
    {LanguagePolish, PolishTexts},
}};

// Null means that the language has no table. hasMessageTexts reports that to its caller, while
// messageText hides it behind the English text.
const MessageTable* findTexts(std::uint16_t languageId) noexcept {
    for (const auto& language : Languages) {
        if (language.languageId == languageId) {
            return &language.texts;
        }
    }
    return nullptr;
}

}  // namespace

bool hasMessageTexts(std::uint16_t languageId) noexcept { return findTexts(languageId) != nullptr; }

std::string_view messageText(MessageId id, std::uint16_t languageId) noexcept {
    // Id 185 gives index 4, the fifth row. An id below 181 wraps round to a huge unsigned value,
    // which is harmless because the index is used only after the range test.
    const std::size_t index = static_cast<std::size_t>(id) - FirstId;
    if (static_cast<std::size_t>(id) < FirstId || index >= MessageCount) {
        // An id outside the range yields an empty view, which formatMessage turns into an empty
        // string.
        return {};
    }
    const MessageTable* texts = findTexts(languageId);
    // The same index serves whichever table was chosen, since both passed the same order check.
    return (texts != nullptr ? *texts : EnglishTexts)[index].text;
}

}  // namespace nox
