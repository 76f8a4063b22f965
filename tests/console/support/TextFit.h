#pragma once
// Whether the texts of a window built from a template fit their controls with a
// margin to spare, as a person reading the window in each language needs.

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionGroupBox>
#include <QWidget>

#include <climits>

namespace orca::test {

/// One line for every label, group box title, check box or button of `window`
/// whose text does not fit inside it with `margin` pixels to spare; empty when all fit.
inline QStringList textsThatDoNotFit(const QWidget& window, int margin) {
    QStringList misfits;
    const auto misfit = [&](const QWidget* w, const QString& text) {
        misfits << QStringLiteral("%1 \"%2\" in %3 x %4")
                       .arg(QString::fromLatin1(w->metaObject()->className()), text)
                       .arg(w->width())
                       .arg(w->height());
    };
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (label->text().isEmpty() || !label->pixmap().isNull()) continue;
        const QFontMetrics fm(label->font());
        const int room = label->width() - margin;
        if (label->wordWrap()) {
            const QRect needed = fm.boundingRect(QRect(0, 0, room, INT_MAX), Qt::TextWordWrap, label->text());
            if (needed.height() > label->height() || needed.width() > room) misfit(label, label->text());
        } else if (fm.horizontalAdvance(label->text()) > room) {
            misfit(label, label->text());
        }
    }
    for (const QGroupBox* box : window.findChildren<QGroupBox*>()) {
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.textAlignment = box->alignment();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        option.lineWidth = 1;
        const QRect title = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        if (title.right() + margin >= box->width()) misfit(box, box->title());
    }
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        // A check box's trailing blanks are padding of the template, not text to show.
        const QString text = button->text().trimmed();
        if (text.isEmpty()) continue;
        const QStyle* style = button->style();
        int needed = QFontMetrics(button->font()).horizontalAdvance(text);
        if (qobject_cast<const QCheckBox*>(button))
            needed += style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button) +
                      style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, button);
        else if (qobject_cast<const QPushButton*>(button))
            needed += 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        else
            continue;
        if (needed + margin > button->width()) misfit(button, text);
    }
    return misfits;
}

}  // namespace orca::test
