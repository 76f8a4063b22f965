#pragma once
// Edits whose 0 means "unlimited" show it as the infinity sign: the value stored
// follows every change of the text, and a text that reads as no limit turns back
// into the sign, so the operator never sees a 0 that would read as "none allowed".

#include <QString>

#include <functional>

class QLineEdit;

namespace orca {

/// The single character an unlimited value shows as.
inline constexpr char16_t kInfinitySign = u'\u221E';
/// Values from here on are no limit either: they store 0 and show the sign.
inline constexpr long long kInfinityThreshold = 2147483646;

/// What one change of an unlimited-or-positive edit comes to.
struct InfinityReading {
    /// The value to store: 0 for no limit, else a positive number below the threshold.
    int value = 0;
    /// The text the edit shows next, and its selection.
    QString text;
    int selectionStart = 0;
    int selectionEnd = 0;
    /// Whether the text or the selection has to be written back to the edit.
    bool rewrite = false;
    /// False only when the text was the sign alone: nothing the operator changed.
    bool modified = true;
};

/// Reads a changed text with its selection. Every sign is dropped, the selection
/// moving back over those dropped before it; what is left is read whole as a
/// decimal number in 64 bits. Empty, zero, negative, no number, or a number at or
/// above the threshold (however long) stores 0 and shows the sign, caret after it.
InfinityReading readInfinityText(const QString& text, int selectionStart, int selectionEnd);

/// Shows a stored value as the edit would: the sign for 0 (or anything not a limit).
QString formatInfinityValue(long long value);

/// Runs the rule on every change of `edit`'s text, typed or set, writing the text
/// and selection back when they change; `store` gets each value with whether the
/// operator changed anything. The edit takes digits and the sign only (its
/// validator is replaced). The binding lives as long as the edit.
void bindInfinityRule(QLineEdit& edit, std::function<void(int value, bool modified)> store);

}  // namespace orca
