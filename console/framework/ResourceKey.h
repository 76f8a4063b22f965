#pragma once

#include <QString>

namespace orca {

/// Language identifiers of the console's resource folders.
inline constexpr int kLangNeutral = 0;
inline constexpr int kLangEnglish = 1033;
inline constexpr int kLangPolish = 1045;
inline constexpr int kLangSlovak = 1051;
/// The stored UI language that means "none chosen yet".
inline constexpr int kLangNotChosen = 4096;

/// A resource named by number or by name. Numbers are written in decimal, which is
/// how they appear as keys in the JSON tables and in file names.
class ResourceKey {
public:
    ResourceKey(int id) : text_(QString::number(id)) {}  // NOLINT: implicit by design
    ResourceKey(const QString& name) : text_(name) {}    // NOLINT
    ResourceKey(const char* name) : text_(QString::fromUtf8(name)) {}  // NOLINT

    const QString& text() const { return text_; }

private:
    QString text_;
};

}  // namespace orca
