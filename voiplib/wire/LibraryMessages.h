#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "nox/MessageLanguage.h"
#include "nox/MessageSink.h"

namespace nox {

/// What fills a placeholder: %d and %s each take the next argument and write it as
/// it is (an integer in decimal, a string as UTF-8).
using MessageArgument = std::variant<std::int64_t, std::string_view>;

/// The text of a message in a language; the English text for a language the library
/// has no texts of. Placeholders are those of printf: %d, %s and %%.
std::string_view messageText(MessageId id, std::uint16_t languageId) noexcept;

/// Whether the library has texts of its own in the language.
bool hasMessageTexts(std::uint16_t languageId) noexcept;

/// Fills the placeholders in order. A placeholder left without an argument stays as
/// written, arguments left over are ignored, and any other '%' is kept, so no table
/// text and no argument can make this read or write out of bounds.
std::string formatMessage(std::string_view pattern, std::span<const MessageArgument> arguments);

/// A message in the language, with caption and text formatted.
LibraryMessage composeMessage(std::uint16_t languageId, MessageId captionId,
                              std::initializer_list<MessageArgument> captionArguments, MessageId textId,
                              std::initializer_list<MessageArgument> textArguments = {});

/// The language of the user's locale from the environment's LC_ALL, LC_MESSAGES and
/// LANG (the first that is set and not empty decides): Polish for "pl" and its
/// variants ("pl_PL.UTF-8", "pl@euro"), else English.
std::uint16_t languageFromLocale(const char* lcAll, const char* lcMessages, const char* lang) noexcept;

/// Hands the message to the registered sink; without one it is dropped. The caller
/// has decided that it is to be shown.
void showMessage(const LibraryMessage& message) noexcept;

}  // namespace nox
