#pragma once

#include <cstdint>

#include "nox/Export.h"

namespace nox {

/// Language ids of the console's language choice.
inline constexpr std::uint16_t LanguageEnglish = 1033;
inline constexpr std::uint16_t LanguagePolish = 1045;
inline constexpr std::uint16_t LanguageSlovak = 1051;

/// The console's stored language choice, for the library's messages. The library has
/// English and Polish texts; any other language gets the English ones.
NOX_EXPORT void setMessageLanguage(std::uint16_t languageId) noexcept;

/// The language of the library's messages: the one set, else the user's locale
/// (Polish when the messages locale is Polish, else English).
NOX_EXPORT std::uint16_t getMessageLanguage() noexcept;

}  // namespace nox
