#pragma once
// Numbers typed by the operator or read from the settings file: read whole, in
// 64-bit arithmetic, and 0 when the text is no number or leaves the int range.

#include <QString>

#include <optional>
#include <string_view>

namespace orca::settings {

/// The whole text as a decimal int; nullopt when it is no number or leaves the range.
std::optional<int> decimalValue(std::string_view text);
int decimalOrZero(std::string_view text);
int hexOrZero(std::string_view text);
inline int decimalOrZero(const QString& text) { return decimalOrZero(text.toStdString()); }
inline int hexOrZero(const QString& text) { return hexOrZero(text.toStdString()); }

}  // namespace orca::settings
