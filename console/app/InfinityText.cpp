/*
 * Keeps a line edit and a stored limit in step, where 0 stands for no limit. Each text change goes
 * from the edit's signal through readInfinityText(), which touches no widget and returns the value
 * with the text and selection to show. bindInfinityRule() writes these back when needed, then
 * hands the value to store; a flag keeps the write-back from being read as new input.
 */
#include "InfinityText.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <string>

namespace orca {

namespace {

// The text read whole as a decimal number; false for anything else, including a
// number too long for 64 bits.
bool readWhole(const QString& text, std::int64_t& value) {
    const std::string digits = text.toStdString();
    const char* end = digits.data() + digits.size();
    // from_chars takes a leading minus but no plus sign or blank, and stops at the first other
    // character, so "12x" fails the check against the end.
    const auto [stop, ec] = std::from_chars(digits.data(), end, value, 10);
    return ec == std::errc() && stop == end;
}

int signsBefore(const QString& text, int position) {
    int count = 0;
    const int limit = std::min<int>(position, text.size());
    for (int i = 0; i < limit; ++i) {
        if (text[i] == QChar(kInfinitySign)) ++count;
    }
    return count;
}

}  // namespace

InfinityReading readInfinityText(const QString& text, int selectionStart, int selectionEnd) {
    InfinityReading reading;
    const QString sign(QChar{kInfinitySign});
    // The bare sign, as formatInfinityValue() gives it for 0, ends here with value 0 and needs no
    // write-back.
    if (text == sign) {
        reading.text = text;
        reading.selectionStart = std::clamp(selectionStart, 0, 1);
        reading.selectionEnd = std::clamp(selectionEnd, 0, 1);
        reading.modified = false;
        return reading;
    }
    QString rest = text;
    rest.remove(QChar(kInfinitySign));
    reading.rewrite = rest.size() != text.size();
    // Typing 5 after the sign gives two characters with the caret at 2; one sign lies before it,
    // so the caret moves to 1, just after the 5.
    reading.selectionStart = std::max(0, selectionStart - signsBefore(text, selectionStart));
    reading.selectionEnd = std::max(0, selectionEnd - signsBefore(text, selectionEnd));

    std::int64_t value = 0;
    // An emptied edit passes as a number with value still 0, and so turns into the sign below.
    const bool number = rest.isEmpty() || readWhole(rest, value);
    if (!number || value <= 0 || value >= kInfinityThreshold) {
        reading.value = 0;
        reading.text = sign;
        reading.selectionStart = 1;
        reading.selectionEnd = 1;
        reading.rewrite = true;
        return reading;
    }
    // Only 1 to 2147483645 gets this far, so the cast to int loses nothing.
    reading.value = static_cast<int>(value);
    reading.text = rest;
    reading.selectionStart = std::min<int>(reading.selectionStart, rest.size());
    reading.selectionEnd = std::min<int>(reading.selectionEnd, rest.size());
    return reading;
}

QString formatInfinityValue(long long value) {
    if (value <= 0 || value >= kInfinityThreshold) return QString(QChar{kInfinitySign});
    return QString::number(value);
}

void bindInfinityRule(QLineEdit& edit, std::function<void(int value, bool modified)> store) {
    // Writing the text back changes it again; that change is the rule's own.
    auto writing = std::make_shared<bool>(false);
    // A digits-only edit would refuse every keystroke while the sign is shown.
    edit.setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9%1]*").arg(QChar{kInfinitySign})), &edit));
    QLineEdit* target = &edit;
    QObject::connect(&edit, &QLineEdit::textChanged, &edit,
                     [target, writing, store = std::move(store)](const QString& text) {
                         if (*writing) return;
                         int start = target->cursorPosition();
                         int end = start;
                         // Without a selection both ends stay at the caret, since selectionStart()
                         // would give -1.
                         if (target->hasSelectedText()) {
                             start = target->selectionStart();
                             end = start + static_cast<int>(target->selectedText().size());
                         }
                         const InfinityReading reading = readInfinityText(text, start, end);
                         if (reading.rewrite) {
                             *writing = true;
                             // setText() moves the caret to the end, so caret and selection are
                             // restored only afterwards.
                             target->setText(reading.text);
                             if (reading.selectionStart == reading.selectionEnd) {
                                 target->setCursorPosition(reading.selectionEnd);
                             } else {
                                 target->setSelection(reading.selectionStart,
                                                      reading.selectionEnd - reading.selectionStart);
                             }
                             *writing = false;
                             target->update();
                         }
                         // Called once per outer change, after any write-back, so the edit already
                         // shows its final text.
                         if (store) store(reading.value, reading.modified);
                     });
}

}  // namespace orca
