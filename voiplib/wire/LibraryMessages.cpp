/*
 * Turns a message id, a language and arguments into finished text, and passes finished messages to
 * at most one registered sink. composeMessage fetches each pattern with messageText and fills it
 * with formatMessage, using the language it is given rather than the stored one. The language
 * choice and the sink are shared by the whole process: the first is an atomic, the second a
 * pointer guarded by a mutex.
 */
#include "wire/LibraryMessages.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

namespace nox {
namespace {

// -1 while the console has not chosen a language.
std::atomic<std::int32_t> chosenLanguage{-1};

// Held during delivery as well as registration, so once setMessageSink returns, the previous sink
// is no longer in a call and gets no further ones.
std::mutex sinkMutex;
MessageSink* registeredSink = nullptr;

void appendArgument(std::string& out, const MessageArgument& argument) {
    if (const auto* number = std::get_if<std::int64_t>(&argument)) {
        out += std::to_string(*number);
    } else {
        out += std::get<std::string_view>(argument);
    }
}

// The size test comes first so that locale[2] is read only when it exists; "pl_PL" matches, "pln"
// does not.
bool isPolish(std::string_view locale) noexcept {
    return locale.starts_with("pl") &&
           (locale.size() == 2 || locale[2] == '_' || locale[2] == '.' || locale[2] == '@');
}

}  // namespace

MessageSink::~MessageSink() = default;

std::string formatMessage(std::string_view pattern, std::span<const MessageArgument> arguments) {
    std::string out;
    out.reserve(pattern.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // A '%' in the last position has no kind character to look at and is copied as it is.
        if (c != '%' || i + 1 == pattern.size()) {
            out += c;
            continue;
        }
        const char kind = pattern[i + 1];
        if (kind == '%') {
            out += '%';
            ++i;
        } else if ((kind == 'd' || kind == 's') && next < arguments.size()) {
            // Appended text is not scanned again, so an argument "50%d" comes out unchanged and
            // takes no further argument.
            appendArgument(out, arguments[next++]);
            ++i;
        } else {
            // Only the '%' is copied and i stays on it; the next pass copies the following
            // character as ordinary text.
            out += c;
        }
    }
    return out;
}

LibraryMessage composeMessage(std::uint16_t languageId, MessageId captionId,
                              std::initializer_list<MessageArgument> captionArguments, MessageId textId,
                              std::initializer_list<MessageArgument> textArguments) {
    return LibraryMessage{
        captionId,
        textId,
        formatMessage(messageText(captionId, languageId), captionArguments),
        formatMessage(messageText(textId, languageId), textArguments),
    };
}

std::uint16_t languageFromLocale(const char* lcAll, const char* lcMessages, const char* lang) noexcept {
    for (const char* value : {lcAll, lcMessages, lang}) {
        // The first non-empty value decides even when it is not Polish: LC_ALL "C" with LANG
        // "pl_PL" gives English.
        if (value != nullptr && *value != '\0') {
            return isPolish(value) ? LanguagePolish : LanguageEnglish;
        }
    }
    return LanguageEnglish;
}

void setMessageLanguage(std::uint16_t languageId) noexcept { chosenLanguage.store(languageId); }

std::uint16_t getMessageLanguage() noexcept {
    const std::int32_t chosen = chosenLanguage.load();
    // Stored ids lie between 0 and 65535, so 0 counts as a choice too. Until there is one, the
    // environment is read on each call.
    if (chosen >= 0) {
        return static_cast<std::uint16_t>(chosen);
    }
    return languageFromLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

void setMessageSink(MessageSink* sink) noexcept {
    const std::lock_guard lock(sinkMutex);
    registeredSink = sink;
}

void showMessage(const LibraryMessage& message) noexcept {
    // The sink runs under this lock, so it must not call showMessage or setMessageSink itself: the
    // mutex is not recursive.
    const std::lock_guard lock(sinkMutex);
    if (registeredSink == nullptr) {
        return;
    }
    try {
        registeredSink->showMessage(message);
    } catch (...) {
        // A sink that fails must not fail the operation whose message it was.
    }
}

}  // namespace nox
